// Feeds arbitrary answers to the HTTP answer reader in pieces, as a connection delivers them, and
// follows a redirect the way the XML-RPC client does. Nothing may crash, read outside the data,
// hang or grow past its limit; the same answer cut into other pieces must read the same, and no
// redirect may lead from https to http or to an address the socket cannot connect to.
#include "services/XMLRPCClient.h"

#include "platform/HTTPResponseReader.h"
#include "platform/HTTPSocket.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using platform::HTTPResponseReader;

bool same(const HTTPResponseReader& a, const HTTPResponseReader& b)
{
    if (a.Status() != b.Status() || a.HeadDone() != b.HeadDone() || a.TooLarge() != b.TooLarge()
        || a.Body() != b.Body() || a.Headers().Count() != b.Headers().Count())
        return false;
    for (size_t i = 0; i < a.Headers().Count(); ++i)
        if (a.Headers().Name(i) != b.Headers().Name(i) || a.Headers().Value(i) != b.Headers().Value(i))
            return false;
    return true;
}

void followRedirect(const HTTPResponseReader& answer)
{
    if (answer.Status() != 301 && answer.Status() != 302)
        return;
    const std::string location = answer.Headers().Value("Location");
    for (const bool secure : {true, false}) {
        const std::string from = secure ? "https://rpc.quorvin.example/xmlrpc" : "http://127.0.0.1:8080/rpc/a?b";
        const auto target = XMLRPC::RedirectTarget(from, location, secure);
        if (!target)
            continue;
        if (secure && !target->Secure)
            std::abort();
        // What the client's next Post makes of it.
        if (!platform::ParseHTTPAddress(target->Url, target->Secure ? 443 : 80))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte sets the size of the pieces, the second the body limit; the rest is the answer.
    if (size < 2)
        return 0;
    const size_t piece = data[0] % 32 + 1;
    const int64_t limit = int64_t{data[1]} * 64;
    const std::string_view answer(reinterpret_cast<const char*>(data + 2), size - 2);

    HTTPResponseReader whole(limit);
    whole.Feed(answer);
    whole.Close();

    HTTPResponseReader pieces(limit);
    for (size_t at = 0; at < answer.size() && !pieces.TooLarge(); at += piece) {
        const std::string body = pieces.Feed(answer.substr(at, piece));
        if (body.size() > piece)
            std::abort();
    }
    pieces.Close();

    if (!same(whole, pieces) || whole.BodyBytes() > limit || whole.Body().size() != static_cast<size_t>(whole.BodyBytes()))
        std::abort();
    if (whole.Status() != 0 && (whole.Status() < 100 || whole.Status() > 999))
        std::abort();
    (void)whole.Announced();
    followRedirect(whole);
    return 0;
}
