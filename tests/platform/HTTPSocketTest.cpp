// The HTTP/1.0 socket against a Python HTTP server: the request as the server sees it, the events
// and their order, abandoned requests, limits, time-outs, the TLS checks, and downloads into files.
#include "platform/HTTPSocket.h"

#include "platform/Dispatch.h"
#include "platform/Exceptions.h"

#include "tests/support/CuttingPeer.h"
#include "tests/support/DownloadPeer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/XMLRPCPeer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

using platform::HTTPSocket;
using platform::InternetHeaders;
namespace SocketError = platform::SocketError;
using corvane::test::CuttingPeer;
using corvane::test::HeaderValue;
using corvane::test::kHangLimitMs;
using corvane::test::RunEventLoopFor;
using corvane::test::RunEventLoopUntil;
using corvane::test::TestCertificate;
using corvane::test::XMLRPCPeer;

namespace {

/// Records every event of a socket.
struct Events {
    // The handlers capture this record and nothing takes them off again, so it must live for as
    // long as the socket can still raise an event. A second record on the same socket replaces
    // every handler of the first, which then keeps what it has and receives nothing more.
    explicit Events(HTTPSocket& s)
    {
        s.OnConnected = [this] { log.push_back("connected"); };
        // The code goes into a list of its own, so a test can compare the order of events and the
        // error codes separately, and a second error would show up as an extra entry.
        s.OnError = [this](int32_t code) {
            log.push_back("error");
            errors.push_back(code);
        };
        s.OnHeadersReceived = [this](const InternetHeaders& h, int32_t status) {
            log.push_back("headers");
            headerStatus = status;
            contentType = h.Value("content-type");
        };
        // Progress stays out of the log on purpose: how many pieces a body arrives in depends on
        // the network, and the exact comparisons of the log would fail from run to run. The pieces
        // are joined instead and must add up to the body.
        s.OnReceiveProgress = [this](int64_t received, int64_t total, const std::string& piece) {
            lastReceived = received;
            lastTotal = total;
            pieces += piece;
        };
        s.OnSendProgress = [this](int64_t sent, int64_t left) {
            lastSent = sent;
            lastLeft = left;
        };
        s.OnPageReceived = [this](const std::string& url, int32_t status, const InternetHeaders&, const std::string& body) {
            log.push_back("page");
            pageUrl = url;
            pages.push_back(status);
            content = body;
        };
        // A finished download puts its status into the same list as a finished post, so that one
        // wait serves both. The body is not kept here: the tests read it from the file.
        s.OnDownloadComplete = [this](const std::string& url, int32_t status, const InternetHeaders& h,
                                      const platform::FolderItem& file) {
            log.push_back("download");
            pageUrl = url;
            pages.push_back(status);
            location = h.Value("Location");
            downloaded = file.NativePath();
        };
    }
    // True means that a request has ended, not that it went well: a page, a download and an error
    // all count, and the caller checks which it was. Results of an earlier request count too, so a
    // second wait needs cleared lists or a new record, or it returns at once.
    bool WaitForEnd(int ms = kHangLimitMs)
    {
        return QTest::qWaitFor([&] { return !pages.empty() || !errors.empty(); }, ms);
    }

    std::vector<std::string> log;
    std::vector<int32_t> errors, pages;
    int32_t headerStatus = 0;
    std::string contentType, pageUrl, content, pieces, location, downloaded;
    // The value -1 tells a progress event that never came from one that reported 0.
    int64_t lastReceived = -1, lastTotal = -1, lastSent = -1, lastLeft = -1;
};

/// After the peer has ended an answer, how long the event loop runs for anything of it that a
/// closed request must not report.
constexpr int kAfterEndMs = 300;

/// A port on which nothing listens.
int closedPort()
{
    // Port 0 lets the system choose a free port. The number has to be read before the close, since
    // a closed QTcpServer reports 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace

TEST(HTTPAddress, Parts)
{
    struct Case {
        const char* url;
        int32_t defaultPort;
        const char* host;
        const char* authority;
        int32_t port;
        const char* path;
    };
    const Case cases[] = {
        {"https://rpc.quorvin.example/xmlrpc", 443, "rpc.quorvin.example", "rpc.quorvin.example", 443, "/xmlrpc"},
        {"http://rpc.quorvin.example", 80, "rpc.quorvin.example", "rpc.quorvin.example", 80, "/"},
        {"http://127.0.0.1:8080/a/b?x=1#frag", 80, "127.0.0.1", "127.0.0.1:8080", 8080, "/a/b?x=1"},
        {"http://h?x=/y", 80, "h", "h", 80, "/?x=/y"},
        {"http://[::1]:99/p", 80, "::1", "[::1]:99", 99, "/p"},
        {"host.example/p", 80, "host.example", "host.example", 80, "/p"},
    };
    for (const auto& c : cases) {
        const auto a = platform::ParseHTTPAddress(c.url, c.defaultPort);
        ASSERT_TRUE(a) << c.url;
        EXPECT_EQ(a->Host, c.host);
        EXPECT_EQ(a->Authority, c.authority);
        EXPECT_EQ(a->Port, c.port);
        EXPECT_EQ(a->Path, c.path);
    }
    // Each of these fails as a whole and is not repaired: a missing host, a port that is 0, above
    // 65535, not a number or empty after its colon, a user name before the host, and an IPv6
    // bracket that is never closed.
    for (const char* bad : {"", "http://", "http:///p", "http://h:0/", "http://h:70000/", "http://h:x/", "http://h:/",
                            "http://user@h/", "http://[::1/"})
        EXPECT_FALSE(platform::ParseHTTPAddress(bad, 80)) << bad;
}

TEST(HTTPSocket, PostsAnHTTP10RequestAndReportsTheAnswer)
{
    XMLRPCPeer peer;
    HTTPSocket socket;
    Events events(socket);
    // Sent as given, the line break inside the value would begin a second header. Only the break
    // is removed, so the server must see one header in which both halves run together.
    socket.SetRequestHeader("user-agent", "Agent/1.0\r\nX-Injected: yes");
    // The accented letter is two bytes in UTF-8, so the body has 3 + 2 + 4 = 9 bytes but only 8
    // characters. The Content-length checked below must be the count of bytes.
    socket.SetPostContent("<x>\xC3\xA9</x>", "text/xml");
    socket.Post(peer.Url("/answer?body=hello"));
    EXPECT_TRUE(events.log.empty()) << "nothing is raised inside Post";
    ASSERT_TRUE(events.WaitForEnd());

    ASSERT_EQ(events.pages, std::vector<int32_t>{200});
    EXPECT_EQ(events.content, "hello");
    EXPECT_EQ(events.pageUrl, peer.Url("/answer?body=hello"));
    EXPECT_EQ(events.log, (std::vector<std::string>{"connected", "headers", "page"}));
    EXPECT_EQ(events.headerStatus, 200);
    EXPECT_EQ(events.contentType, "text/xml") << "header names are looked up without regard to case";
    EXPECT_EQ(events.pieces, "hello");
    // Progress counts bytes of the body alone, without the header lines: "hello" ends at 5 of 5.
    EXPECT_EQ(events.lastReceived, 5);
    EXPECT_EQ(events.lastTotal, 5);
    EXPECT_EQ(events.lastLeft, 0);
    EXPECT_GT(events.lastSent, 0);

    const auto requests = peer.Requests();
    // Exactly one request may have arrived, which also makes the access to the first entry below
    // valid.
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.value(QStringLiteral("requestline")).toString().toStdString(), "POST /answer?body=hello HTTP/1.0");
    EXPECT_EQ(HeaderValue(r, "Host"), "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(HeaderValue(r, "Accept"), "*/*");
    EXPECT_EQ(HeaderValue(r, "Accept-Language"), "en");
    EXPECT_EQ(HeaderValue(r, "user-agent"), "Agent/1.0X-Injected: yes") << "no header can be smuggled in";
    EXPECT_EQ(HeaderValue(r, "X-Injected"), "");
    EXPECT_EQ(HeaderValue(r, "Content-type"), "text/xml");
    EXPECT_EQ(HeaderValue(r, "Content-length"), "9");
    EXPECT_EQ(r.value(QStringLiteral("body")).toString().toStdString(), "<x>\xC3\xA9</x>");
}

TEST(HTTPSocket, StatusesAndRedirectsArePages)
{
    XMLRPCPeer peer;
    HTTPSocket socket;
    Events events(socket);
    socket.Post(peer.Url("/status/404"));
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.pages, std::vector<int32_t>{404});
    EXPECT_NE(events.content.find("Not here"), std::string::npos);

    // Without this the wait below would find the 404 still in the list and return before the
    // second answer has come.
    events.pages.clear();
    socket.Post(peer.Url("/redirect/302?to=/elsewhere"));
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.pages, std::vector<int32_t>{302}) << "the socket itself follows no redirect";
    // One request for each post; a redirect followed by the socket would have made a third.
    EXPECT_EQ(peer.Requests().size(), 2u);
}

TEST(HTTPSocket, ConnectionFailures)
{
    XMLRPCPeer peer;
    // A refused connection and an address without a host share the code for a failed name
    // resolution, so a caller can't tell them apart by it. The server that hangs up without an
    // answer and the body above the memory limit have codes of their own.
    struct Case {
        std::string url;
        int32_t code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", SocketError::NameResolutionFailed},
        {"http://:12/", SocketError::NameResolutionFailed},
        {peer.Url("/close"), SocketError::LostConnection},
        {peer.Url("/huge"), SocketError::AnswerTooLarge},
    };
    for (const auto& c : cases) {
        HTTPSocket socket;
        Events events(socket);
        socket.Post(c.url);
        // This holds for the address that can't be parsed as well: even a failure known at once is
        // reported later from the event loop, so a caller never gets an event while still inside
        // Post.
        EXPECT_TRUE(events.log.empty());
        ASSERT_TRUE(events.WaitForEnd()) << c.url;
        EXPECT_EQ(events.errors, std::vector<int32_t>{c.code}) << c.url;
        EXPECT_TRUE(events.pages.empty());
    }
}

TEST(HTTPSocket, AStalledRequestFailsButASlowOneDoesNot)
{
    XMLRPCPeer peer;
    HTTPSocket socket;
    // A second without any data ends the request, with the same code as a connection that the
    // server dropped.
    socket.StallSeconds = 1;
    Events events(socket);
    socket.Post(peer.Url("/silence"));
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.errors, std::vector<int32_t>{SocketError::LostConnection});

    // Pieces arrive well inside the limit, also when the machine holds the test up for seconds,
    // while the whole answer takes longer than it.
    socket.StallSeconds = 7;
    Events slow(socket);
    QElapsedTimer clock;
    clock.start();
    // 32 pieces at 0.25 seconds make about 8 seconds in all, more than the limit of 7, while each
    // single gap is far below it. The request survives only if the limit is counted anew from each
    // piece and not from the start.
    socket.Post(peer.Url("/drip?pieces=32&interval=0.25"));
    ASSERT_TRUE(slow.WaitForEnd());
    EXPECT_EQ(slow.pages, std::vector<int32_t>{200});
    EXPECT_NE(slow.content.find("dripped"), std::string::npos);
    EXPECT_GT(clock.elapsed(), 7000) << "the whole answer took longer than the limit";
}

TEST(HTTPSocket, AbandonedRequestsStaySilent)
{
    // Each abandoned answer holds at the peer after its first piece and goes on only once its
    // request has been abandoned; the test then waits until the peer has ended it.
    XMLRPCPeer peer;
    HTTPSocket socket;
    Events events(socket);
    const std::string replaced = "/drip?pieces=4&interval=0.1&hold=replaced";
    socket.Post(peer.Url(replaced));
    // The server must have the first request before it is replaced. Otherwise it might never
    // arrive, and the wait for the end of its answer would have nothing to wait for.
    ASSERT_TRUE(peer.WaitForRequests(1));
    socket.Post(peer.Url("/answer?body=second"));
    ASSERT_TRUE(events.WaitForEnd());
    // Released only after the second answer is complete, so the rest of the first one comes at a
    // time when a stale event would be added to the record and be seen.
    peer.Release("replaced");
    ASSERT_TRUE(peer.WaitForEnded(replaced));
    RunEventLoopFor(kAfterEndMs);
    EXPECT_EQ(events.pages, std::vector<int32_t>{200});
    EXPECT_EQ(events.content, "second");
    EXPECT_TRUE(events.errors.empty());

    // Closed once the server has the request, before the last of its pieces.
    Events closed(socket);
    const std::string dripped = "/drip?pieces=3&interval=0.1&hold=closed";
    socket.Post(peer.Url(dripped));
    // Busy begins with the call itself, before any connection exists, and ends with Close at once,
    // without a turn of the event loop.
    EXPECT_TRUE(socket.IsBusy());
    // The peer counts all its requests since it started: two from the first half of this test and
    // the one just posted.
    ASSERT_TRUE(peer.WaitForRequests(3));
    socket.Close();
    EXPECT_FALSE(socket.IsBusy());
    peer.Release("closed");
    ASSERT_TRUE(peer.WaitForEnded(dripped));
    RunEventLoopFor(kAfterEndMs);
    EXPECT_TRUE(closed.pages.empty());
    EXPECT_TRUE(closed.errors.empty());
}

TEST(HTTPSocket, HandlersMayPostAgainOrDestroyTheSocket)
{
    XMLRPCPeer peer;
    HTTPSocket socket;
    std::vector<std::string> bodies;
    // The second post starts inside the page event of the first, so the socket must be ready for a
    // new request by the time it raises that event. Only the first page posts again; without that
    // condition the chain would not end.
    socket.OnPageReceived = [&](const std::string&, int32_t, const InternetHeaders&, const std::string& body) {
        bodies.push_back(body);
        if (bodies.size() == 1)
            socket.Post(peer.Url("/answer?body=again"));
    };
    socket.Post(peer.Url("/answer?body=first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 2; }, kHangLimitMs));
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "again"}));

    // A progress handler that abandons its own request: no further event of it arrives. The rest
    // of the answer holds at the peer until the first piece has come and closed the request.
    int pieces = 0, ends = 0;
    // Close is called from within the delivery of a piece. The socket must look again at whether
    // the request is still its own after the handler returns, before it reports more pieces or the
    // page.
    socket.OnReceiveProgress = [&](int64_t, int64_t, const std::string&) {
        ++pieces;
        socket.Close();
    };
    socket.OnPageReceived = [&](const std::string&, int32_t, const InternetHeaders&, const std::string&) { ++ends; };
    const std::string dripped = "/drip?pieces=3&interval=0.1&hold=progress";
    socket.Post(peer.Url(dripped));
    ASSERT_TRUE(RunEventLoopUntil([&] { return pieces > 0; }));
    peer.Release("progress");
    ASSERT_TRUE(peer.WaitForEnded(dripped));
    RunEventLoopFor(kAfterEndMs);
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(ends, 0);

    // Deleting the socket from its own handler is allowed (the sanitizer build checks it).
    auto owned = std::make_unique<HTTPSocket>();
    bool headers = false;
    owned->OnHeadersReceived = [&](const InternetHeaders&, int32_t) {
        // The flag is set before the reset because the socket holds this handler: once the socket
        // is destroyed, the captures may be gone with it and must not be used.
        headers = true;
        owned.reset();
    };
    owned->Post(peer.Url("/answer?body=x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return headers; }, kHangLimitMs));
    // The answer would go on to a body and a page event. This gives them time to arrive, so that a
    // use of the destroyed socket would happen while the test is still running.
    QTest::qWait(200);
    EXPECT_FALSE(owned);
}

TEST(HTTPSocket, AnExceptionFromAHandlerGoesToTheUnhandledExceptionHandler)
{
    XMLRPCPeer peer;
    std::vector<std::string> reported;
    // The exception arrives as an exception_ptr, and its message can be read only by throwing it
    // again. The exception thrown below is caught here through its base class. The handler refers
    // to a local list, so it must be replaced before this test returns.
    const auto previous = platform::SetUnhandledExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const platform::RuntimeException& error) {
            reported.push_back(error.Message);
        }
    });
    HTTPSocket socket;
    int pages = 0;
    socket.OnPageReceived = [&](const std::string&, int32_t, const InternetHeaders&, const std::string&) {
        // Only the first page throws. The counter goes up before the throw, so the second,
        // undisturbed page brings it to 2, which the last wait looks for.
        if (++pages == 1)
            throw platform::NilObjectException("handler failed");
    };
    socket.Post(peer.Url("/answer?body=a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, kHangLimitMs));
    EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
    socket.Post(peer.Url("/answer?body=b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages == 2; }, kHangLimitMs)) << "the socket goes on working";
    // The handler is shared beyond this socket; putting the former one back keeps later tests from
    // writing into the local list.
    platform::SetUnhandledExceptionHandler(previous);
}

TEST(HTTPSocket, BlockingPost)
{
    XMLRPCPeer peer;
    HTTPSocket socket;
    Events events(socket);
    socket.SetPostContent("x", "text/plain");
    // The second argument selects the blocking form and is its stall limit in seconds. The body is
    // the return value, and the handlers set by the record must stay unused throughout.
    EXPECT_EQ(socket.Post(peer.Url("/answer?body=blocking"), 30), "blocking");
    EXPECT_EQ(socket.Post(peer.Url("/status/404"), 30).find("Not here") != std::string::npos, true)
        << "the body comes back whatever the status";
    // Failures show only as an empty string, for a refused connection as for an address that is
    // none. A caller can't tell them from an answer with an empty body.
    EXPECT_EQ(socket.Post("http://127.0.0.1:" + std::to_string(closedPort()) + "/", 5), "");
    EXPECT_EQ(socket.Post("no host at all", 5), "");

    // Silence ends after the stall limit; a slow answer is waited for while it keeps coming, also
    // when the machine holds it up for seconds and it takes longer than the limit in all.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(socket.Post(peer.Url("/silence"), 1), "");
    // The bound is a little below the full second to leave room for timers that fire slightly
    // early.
    EXPECT_GE(clock.elapsed(), 900);
    clock.restart();
    // As with the event form, about 8 seconds of steady pieces pass a limit of 7, because it
    // applies to the gaps alone.
    EXPECT_NE(socket.Post(peer.Url("/drip?pieces=32&interval=0.25"), 7).find("dripped"), std::string::npos);
    EXPECT_GT(clock.elapsed(), 7000) << "the whole answer took longer than the stall limit";

    // The total limit stops an answer that would take over a minute; what came until then is
    // returned. Its first piece comes seconds before the limit, and no stall limit comes near.
    socket.TotalSeconds = 7;
    clock.restart();
    // 130 pieces at 0.5 seconds would take 65 seconds. The gaps stay far below the stall limit of
    // 30, so only the total limit can end this after 7 seconds, and the missing end tag shows that
    // the text is a part of the answer.
    const std::string cut = socket.Post(peer.Url("/drip?pieces=130&interval=0.5"), 30);
    EXPECT_GE(clock.elapsed(), 6900);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(cut.empty());
    EXPECT_EQ(cut.find("</methodResponse>"), std::string::npos);

    // An answer over the size limit is cut off there.
    socket.TotalSeconds = 30;
    // Here the two forms differ: the event form reports such an answer as too large and gives no
    // page, while the blocking form returns exactly the first MaximumContentBytes bytes.
    EXPECT_EQ(socket.Post(peer.Url("/huge"), 30).size(), static_cast<size_t>(socket.MaximumContentBytes));

    // An event that was merely queued during the blocking calls would be delivered in this wait.
    QTest::qWait(100);
    EXPECT_TRUE(events.log.empty()) << "the blocking post raises no event";
}

TEST(HTTPSocket, BlockingPostAbandonsTheAsynchronousRequest)
{
    XMLRPCPeer peer;
    HTTPSocket socket;
    Events events(socket);
    // The blocking post follows before the event loop has run, so not even "connected" may be
    // reported for this request.
    socket.Post(peer.Url("/drip?pieces=3&interval=0.3"));
    EXPECT_EQ(socket.Post(peer.Url("/answer?body=now"), 30), "now");
    // The abandoned answer takes about 3 × 0.3 = 0.9 seconds; the wait outlasts it, so a late
    // event would be in the log.
    QTest::qWait(1500);
    EXPECT_TRUE(events.log.empty());
}

TEST(HTTPSocket, TLSChecksTheCertificateAndTheHostName)
{
    // The peer is addressed by its number, so the certificate has to name the IP address; a DNS
    // name would fail the check of the host.
    TestCertificate certificate("IP:127.0.0.1");
    XMLRPCPeer peer(certificate.CertificateFile(), certificate.KeyFile());
    const std::string url = peer.Url("/answer?body=secret");

    platform::HTTPSecureSocket untrusted;
    Events refused(untrusted);
    untrusted.Post(url);
    ASSERT_TRUE(refused.WaitForEnd());
    EXPECT_EQ(refused.errors, std::vector<int32_t>{SocketError::SecureConnectionFailed});
    // The blocking form checks the certificate too and has no way to say why it failed: the result
    // is empty.
    EXPECT_EQ(untrusted.Post(url, 30), "");

    platform::HTTPSecureSocket trusted;
    // With the certificate named as a further authority, the same address that was refused above
    // is accepted. It has to be set before the post that depends on it.
    trusted.ExtraCACertificates = certificate.CertificateFile();
    Events accepted(trusted);
    trusted.Post(url);
    ASSERT_TRUE(accepted.WaitForEnd());
    EXPECT_EQ(accepted.pages, std::vector<int32_t>{200});
    EXPECT_EQ(accepted.content, "secret");
    EXPECT_EQ(trusted.Post(url, 30), "secret");

    // Trusted, but made out for another name: refused.
    TestCertificate other("DNS:other.example");
    XMLRPCPeer otherPeer(other.CertificateFile(), other.KeyFile());
    platform::HTTPSecureSocket wrongName;
    // This removes the question of trust, so the name alone can cause the refusal: the certificate
    // is for other.example and the connection goes to 127.0.0.1.
    wrongName.ExtraCACertificates = other.CertificateFile();
    Events mismatch(wrongName);
    wrongName.Post(otherPeer.Url("/answer?body=x"));
    ASSERT_TRUE(mismatch.WaitForEnd());
    EXPECT_EQ(mismatch.errors, std::vector<int32_t>{SocketError::SecureConnectionFailed});
}

TEST(HTTPSocket, GetWritesTheBodyIntoTheFileWhateverTheStatus)
{
    corvane::test::TempHome home;
    XMLRPCPeer peer;
    const platform::FolderItem file(home.Sub("Setup.dmg"));
    // The old text is longer than the 9 bytes of the new body, so a file that was overwritten
    // without being emptied would still show its tail.
    corvane::test::WriteFile(file.NativePath(), "an older and much longer file of the same name");

    HTTPSocket socket;
    Events events(socket);
    socket.Get(peer.Url("/answer?body=installer"), file);
    EXPECT_TRUE(events.log.empty()) << "nothing is raised inside Get";
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.log, (std::vector<std::string>{"connected", "headers", "download"}));
    EXPECT_EQ(events.pages, std::vector<int32_t>{200});
    EXPECT_EQ(events.pageUrl, peer.Url("/answer?body=installer"));
    EXPECT_EQ(events.downloaded, file.NativePath());
    EXPECT_EQ(corvane::test::ReadFile(file.NativePath()), "installer") << "the file is emptied first";
    EXPECT_EQ(events.lastReceived, 9);
    EXPECT_EQ(events.lastTotal, 9);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value(QStringLiteral("requestline")).toString().toStdString(),
              "GET /answer?body=installer HTTP/1.0");
    EXPECT_EQ(HeaderValue(requests[0], "Host"), "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(HeaderValue(requests[0], "Content-length"), "") << "a GET carries no body";

    // Every status completes the download, and no redirect is followed: its own page is the file.
    struct Case {
        const char* path;
        int32_t status;
        const char* body;
    };
    // The row for the empty answer comes after one that leaves text in the file: the file must be
    // emptied even when no byte of a body arrives.
    const Case cases[] = {
        {"/status/404", 404, "<html><body>Not here</body></html>"},
        {"/redirect/302?to=/answer", 302, "<html>moved</html>"},
        {"/empty", 200, ""},
    };
    for (const auto& c : cases) {
        // A new record for each round starts with empty lists and takes the handlers over from the
        // one of the round before, which is already gone.
        Events e(socket);
        socket.Get(peer.Url(c.path), file);
        ASSERT_TRUE(e.WaitForEnd()) << c.path;
        EXPECT_EQ(e.pages, std::vector<int32_t>{c.status}) << c.path;
        EXPECT_TRUE(e.errors.empty()) << c.path;
        EXPECT_EQ(corvane::test::ReadFile(file.NativePath()), c.body) << c.path;
    }
    // One download above and three in the loop; a followed redirect would make it five.
    EXPECT_EQ(peer.Requests().size(), 4u);

    // The memory limit of posts does not hold for a body that goes into a file.
    Events huge(socket);
    socket.Get(peer.Url("/huge"), file);
    ASSERT_TRUE(huge.WaitForEnd());
    EXPECT_EQ(huge.pages, std::vector<int32_t>{200});
    // The start tag has 16 bytes, so the body is 2097152 + 16 = 2097168 bytes long. The same
    // answer is too large for a post.
    const int64_t size = 2 * 1024 * 1024 + static_cast<int64_t>(std::string("<methodResponse>").size());
    EXPECT_EQ(static_cast<int64_t>(file.Length()), size);
    EXPECT_EQ(huge.lastReceived, size);
    EXPECT_EQ(huge.lastTotal, size);
    EXPECT_TRUE(huge.pieces.size() == static_cast<size_t>(size)) << "every piece is handed on";
}

TEST(HTTPSocket, GetFailures)
{
    corvane::test::TempHome home;
    XMLRPCPeer peer;
    // A folder in the place of the file can't be opened for writing. The other file case lacks its
    // parent folder, which the download does not create.
    platform::FolderItem(home.Sub("Taken")).CreateAsFolder();
    struct Case {
        std::string url;
        std::string file;
        int32_t code;
    };
    const Case cases[] = {
        {peer.Url("/answer?body=x"), home.Sub("missing/Setup.dmg"), SocketError::FileWriteFailed},
        {peer.Url("/answer?body=x"), home.Sub("Taken"), SocketError::FileWriteFailed},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", home.Sub("a.dmg"), SocketError::NameResolutionFailed},
        {peer.Url("/close"), home.Sub("b.dmg"), SocketError::LostConnection},
    };
    for (const auto& c : cases) {
        HTTPSocket socket;
        Events events(socket);
        socket.Get(c.url, platform::FolderItem(c.file));
        ASSERT_TRUE(events.WaitForEnd()) << c.url;
        EXPECT_EQ(events.errors, std::vector<int32_t>{c.code}) << c.url << " " << c.file;
        EXPECT_TRUE(events.pages.empty());
    }

    // A disk that fills up while the body arrives.
    HTTPSocket socket;
    Events full(socket);
    {
        // 512 KiB lies well below the 2 MiB of the answer, so the first writes succeed and a later
        // one fails. The wait stands inside the block so that the limit holds until the request
        // has ended.
        corvane::test::FileSizeLimit limit(512 * 1024);
        socket.Get(peer.Url("/huge"), platform::FolderItem(home.Sub("c.dmg")));
        ASSERT_TRUE(full.WaitForEnd());
    }
    EXPECT_EQ(full.errors, std::vector<int32_t>{SocketError::FileWriteFailed});
    EXPECT_TRUE(full.pages.empty());
}

TEST(HTTPSocket, AGetStopsAtItsFileLimit)
{
    corvane::test::TempHome home;
    corvane::test::DownloadPeer peer;
    corvane::test::WriteFile(peer.Root() + "/Big.dmg", std::string(300000, 'b'));
    const platform::FolderItem file(home.Sub("Big.dmg"));
    struct Case {
        const char* path;
        int64_t limit;
        // True where the announced length of 300000 already exceeds the limit. The other answers
        // announce no length or only 1000, so they can be stopped only by counting what arrives.
        bool refusedAtTheHeaders;
    };
    // The peer's endless answers send until the client goes away (64 MiB at most).
    const Case cases[] = {
        {"/files/Big.dmg", 200000, true},
        {"/endless/x", 200000, false},
        {"/endless/x?announce=1000", 200000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HTTPSocket socket;
        socket.MaximumFileBytes = c.limit;
        Events events(socket);
        socket.Get(peer.Url(c.path), file);
        ASSERT_TRUE(events.WaitForEnd());
        EXPECT_EQ(events.errors, std::vector<int32_t>{SocketError::AnswerTooLarge});
        EXPECT_TRUE(events.pages.empty());
        if (c.refusedAtTheHeaders) {
            // The refusal comes before the headers are reported, so "headers" is missing between
            // the two entries.
            EXPECT_EQ(events.log, (std::vector<std::string>{"connected", "error"}));
            EXPECT_EQ(file.Length(), 0u) << "nothing of the body is written";
        } else {
            // The limit holds for the file itself: the piece that reaches past it must not take
            // the file beyond 200000 bytes.
            EXPECT_LE(static_cast<int64_t>(file.Length()), c.limit);
            EXPECT_GT(file.Length(), 0u);
            EXPECT_EQ(corvane::test::ReadFile(file.NativePath()), events.pieces) << "every piece written was handed on";
        }
    }

    // A body of exactly the limit is whole.
    HTTPSocket socket;
    // The limit is inclusive: 300000 of 300000 bytes pass, and one byte more would be too many.
    socket.MaximumFileBytes = 300000;
    Events whole(socket);
    socket.Get(peer.Url("/files/Big.dmg"), file);
    ASSERT_TRUE(whole.WaitForEnd());
    EXPECT_EQ(whole.pages, std::vector<int32_t>{200});
    EXPECT_EQ(file.Length(), 300000u);
}

TEST(HTTPSocket, AClosedGetStaysSilentAndKeepsWhatArrived)
{
    corvane::test::TempHome home;
    XMLRPCPeer peer;
    const platform::FolderItem file(home.Sub("Setup.dmg"));
    HTTPSocket socket;
    Events events(socket);
    // The rest of the answer holds at the peer until the request is closed.
    const std::string dripped = "/drip?pieces=6&interval=0.1&hold=get";
    socket.Get(peer.Url(dripped), file);
    // Waiting for a first piece makes the comparison at the end mean something; otherwise an empty
    // file would equal an empty string.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !events.pieces.empty(); }));
    socket.Close();
    peer.Release("get");
    ASSERT_TRUE(peer.WaitForEnded(dripped));
    RunEventLoopFor(kAfterEndMs);
    EXPECT_TRUE(events.pages.empty());
    EXPECT_TRUE(events.errors.empty());
    // Close leaves the partial file in place, with every piece that was handed on already readable
    // in it.
    EXPECT_EQ(corvane::test::ReadFile(file.NativePath()), events.pieces);
}

TEST(HTTPSocket, AnAnswerCutShortOrResetIsALostConnection)
{
    corvane::test::TempHome home;
    TestCertificate certificate("IP:127.0.0.1");
    CuttingPeer plain;
    CuttingPeer secure(certificate.CertificateFile(), certificate.KeyFile());
    // With an announced length only the count decides: 200 of 622 is cut short however the
    // connection ends, and 200 of 200 is whole even after a reset. Without a length the ending
    // decides: an orderly close on a plain connection, or close_notify under TLS, makes the answer
    // whole, and a reset before that does not.
    struct Case {
        CuttingPeer* peer;
        const char* end;
        int sent;
        int announced; // -1: no Content-length
        bool whole;
    };
    // 200 bytes hold the whole method response; the rest of an announced 622 is blanks.
    const Case cases[] = {
        {&plain, "close", 200, 622, false},
        {&secure, "close", 200, 622, false}, // no close_notify
        {&secure, "notify", 200, 622, false},
        {&plain, "close", 0, 622, false},
        {&plain, "reset", 200, 622, false},
        {&secure, "reset", 200, 622, false},
        {&plain, "reset", 200, -1, false},
        {&secure, "reset", 200, -1, false},
        // The server neither ends nor sends the rest: the blocking post too stops at its time limit.
        {&plain, "stall", 200, 622, false},
        {&secure, "stall", 200, 622, false},

        // HTTP/1.0: without a length the answer ends where the server closes in order.
        {&plain, "close", 200, -1, true},
        {&secure, "notify", 200, -1, true},
        {&secure, "notify-reset", 200, -1, true}, // close_notify came first
        {&plain, "close", 200, 200, true},
        {&secure, "close", 200, 200, true},
        {&plain, "close", 0, 0, true},
        // All the announced bytes are there: how the connection ends after them does not matter.
        {&plain, "reset", 200, 200, true},
        {&secure, "reset", 200, 200, true},
    };
    const platform::FolderItem file(home.Sub("Setup.dmg"));
    for (const auto& c : cases) {
        const std::string url = c.peer->Url(CuttingPeer::Path(c.end, c.sent, c.announced));
        SCOPED_TRACE(url);
        const std::string body = CuttingPeer::Body(c.sent);
        HTTPSocket socket;
        socket.Secure = c.peer == &secure;
        socket.ExtraCACertificates = certificate.CertificateFile();
        // Only the stalled answer waits for its limit; for the others it only ends a hang.
        const int32_t stallSeconds = std::string_view(c.end) == "stall" ? 1 : 30;
        socket.StallSeconds = stallSeconds;

        // The same answer is fetched in three ways over one socket. The second record takes the
        // handlers over while the first keeps its results, and the posts do not touch the file, so
        // all of them can be compared afterwards.
        Events got(socket);
        socket.Get(url, file);
        ASSERT_TRUE(got.WaitForEnd());
        Events posted(socket);
        socket.Post(url);
        ASSERT_TRUE(posted.WaitForEnd());
        const std::string blocking = socket.Post(url, stallSeconds);

        if (c.whole) {
            EXPECT_EQ(got.pages, std::vector<int32_t>{200});
            EXPECT_EQ(corvane::test::ReadFile(file.NativePath()), body);
            EXPECT_EQ(posted.pages, std::vector<int32_t>{200});
            EXPECT_EQ(posted.content, body);
            EXPECT_EQ(blocking, body);
        } else {
            EXPECT_EQ(got.errors, std::vector<int32_t>{SocketError::LostConnection});
            EXPECT_TRUE(got.pages.empty());
            EXPECT_EQ(corvane::test::ReadFile(file.NativePath()), got.pieces) << "the file keeps what arrived";
            EXPECT_EQ(posted.errors, std::vector<int32_t>{SocketError::LostConnection});
            EXPECT_TRUE(posted.pages.empty());
            // Nothing is returned although 200 bytes with a whole method response may have
            // arrived. Only the total limit and the size limit, tested in BlockingPost, hand back
            // a partial body.
            EXPECT_EQ(blocking, "");
        }
    }
}
