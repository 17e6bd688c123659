// Feeds arbitrary answers to the XML-RPC response reader, then writes whatever it decoded back
// into a method call: neither may crash, hang or grow without bound.
#include "services/XMLRPC.h"
#include "services/XMLRPCMessage.h"

#include "platform/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

size_t visit(const platform::Variant& v, int depth)
{
    size_t n = v.StringValue().size();
    if (auto a = v.AsArray())
        for (const auto& item : *a)
            n += visit(item, depth + 1);
    if (auto d = v.AsDictionary())
        for (size_t i = 0; i < d->Count(); ++i)
            n += d->Key(i).StringValue().size() + visit(d->ValueAt(i), depth + 1);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto response = XMLRPC::ParseResponse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (response.kind == XMLRPC::Response::Kind::Value) {
        visit(response.Value, 0);
        auto message = XMLRPC::Message::New("Echo");
        message->AddParam(response.Value);
        const auto again = XMLRPC::ParseResponse(message->Serialize());
        (void)again;
    }
    return 0;
}
