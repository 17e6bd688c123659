// The XML-RPC client against the Python peer: what the server receives, the answers and every
// error code, redirects, time-outs and TLS.
#include "services/XMLRPCClient.h"

#include "frame/AppVMK.h"
#include "frame/Settings.h"
#include "tests/support/CuttingPeer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/XMLRPCPeer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string_view>

using corvane::test::CuttingPeer;
using corvane::test::HeaderValue;
using corvane::test::TestCertificate;
using corvane::test::XMLRPCPeer;
using platform::Variant;

namespace {

// One event of a client. A response leaves the code at 0 and the text empty; an error leaves the
// result unset.
struct Outcome {
    std::string method;
    int32_t code = 0;
    std::string text;
    Variant result;
};

/// A client with every event recorded.
class RecordingClient : public XMLRPC::Client {
public:
    // The handlers capture this object's address, so a client must not be copied or moved once
    // built.
    RecordingClient()
    {
        OnResponseReceived = [this](const std::string& method, const Variant& result) {
            responses.push_back({method, 0, {}, result});
        };
        OnError = [this](const std::string& method, int32_t code, const std::string& text) {
            errors.push_back({method, code, text, {}});
            return false;
        };
        // The two counters differ on a redirect: begin is raised once per asynchronous send,
        // complete once per request that goes out.
        OnSendComplete = [this](const std::shared_ptr<XMLRPC::Message>&) { ++sendCompletes; };
        OnSendBegin = [this](const std::shared_ptr<XMLRPC::Message>&) { ++sendBegins; };
    }
    // The count covers all outcomes since the client was built, not just new ones: a second send
    // on the same client has to wait for 2. Returns false when the time runs out first.
    bool WaitForOutcome(size_t count = 1, int ms = corvane::test::kHangLimitMs)
    {
        return QTest::qWaitFor([&] { return responses.size() + errors.size() >= count; }, ms);
    }
    /// Sends a call of `method` with one string parameter to `url`.
    void Send(const std::string& url, const std::string& method = "Test.Method")
    {
        auto m = XMLRPC::Message::New(method);
        m->AddParam("p");
        // Set before the send, which takes the scheme, and with it TLS and the default port, from
        // this address.
        RPCServer = url;
        SendMessage(m);
    }

    std::vector<Outcome> responses, errors;
    int sendCompletes = 0, sendBegins = 0;
};

// Builds a path that makes the peer answer with `body`. The XML is percent-encoded so that its
// brackets, spaces and ampersands cannot end or split the query: "<a>" becomes "%3Ca%3E".
std::string answer(const std::string& body)
{
    return "/answer?body=" + QUrl::toPercentEncoding(QString::fromStdString(body)).toStdString();
}

/// A path whose answer is the string `value`.
std::string ok(const std::string& value)
{
    // The value is inserted unescaped, so it must not contain characters with a meaning in XML.
    return answer("<methodResponse><params><param><value><string>" + value +
                  "</string></value></param></params></methodResponse>");
}

/// A path that redirects with `code` to `target` (a path or a whole address).
std::string redirect(int code, const std::string& target)
{
    // The target may hold an encoded query of its own, so it is encoded once more: "%3C" becomes
    // "%253C", and the peer's single decoding gives back the inner address intact.
    return "/redirect/" + std::to_string(code) +
           "?to=" + QUrl::toPercentEncoding(QString::fromStdString(target)).toStdString();
}

// A fault with a numeric code, used wherever a test needs the server itself to refuse a call; the
// client passes on its code 4 and its text.
const char* const kFault4 = "<methodResponse><fault><value><struct>"
                            "<member><name>faultCode</name><value><int>4</int></value></member>"
                            "<member><name>faultString</name><value><string>Too many parameters</string></value></member>"
                            "</struct></value></fault></methodResponse>";

// Finds a port on which a connection is refused: port 0 lets the system pick a free one, and
// closing the server gives it up again. The number is read before the close, since a closed server
// reports 0.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

class XMLRPCClientTest : public ::testing::Test {
protected:
    XMLRPCClientTest()
    {
        // This text becomes the last part of the client's user-agent header.
        app.LongVersion = "10.2 Release 1";
        // The limits only end a hang; the tests of the limits themselves set their own.
        Settings s;
        s.RequestStallSeconds = 30;
        s.BlockingStallSeconds = 30;
        s.BlockingTotalSeconds = 30;
        Settings::Install(s);
    }
    AppVMK app;
    XMLRPCPeer peer;
};

} // namespace

TEST_F(XMLRPCClientTest, TheServerReceivesAnHTTP10PostWithTheCall)
{
    RecordingClient client;
    auto m = XMLRPC::Message::New("Sample.Add");
    m->AddParam(int32_t{2});
    m->AddParam(3.5);
    client.RPCServer = peer.Url("/rpc");
    client.SendMessage(m);
    ASSERT_TRUE(client.WaitForOutcome());
    ASSERT_TRUE(peer.WaitForRequests(1));

    const auto r = peer.Requests().at(0);
    EXPECT_EQ(r.value(QStringLiteral("requestline")).toString().toStdString(), "POST /rpc HTTP/1.0");
    // qVersion() gives the version of the Qt library in use at run time, so the expected text
    // follows the installed Qt.
    EXPECT_EQ(HeaderValue(r, "user-agent"),
              "Venmark Software XML-RPC Client 2.0 (Qt " + std::string(qVersion()) + "; Mac OS Carbon Mach-O; 10.2 Release 1)");
    EXPECT_EQ(HeaderValue(r, "User-Agent"), "") << "the header name is sent in lower case";
    EXPECT_EQ(HeaderValue(r, "Content-type"), "text/xml");
    // The length counts the bytes of the serialised message. Serialising again must give the same
    // text, both here and for the body below.
    EXPECT_EQ(HeaderValue(r, "Content-length"), std::to_string(m->Serialize().size()));
    EXPECT_EQ(HeaderValue(r, "Host"), "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(HeaderValue(r, "Accept"), "*/*");
    EXPECT_EQ(HeaderValue(r, "Accept-Language"), "en");
    EXPECT_EQ(r.value(QStringLiteral("body")).toString().toStdString(), m->Serialize());
    EXPECT_FALSE(client.Secure);
    EXPECT_EQ(client.DefaultPort, 80);
    // An asynchronous send sets the connection type to 1; SynchronousSend shows that a blocking
    // one leaves it at 0.
    EXPECT_EQ(client.ConnectionType, 1);
    EXPECT_EQ(client.sendBegins, 1);
    EXPECT_EQ(client.sendCompletes, 1);
}

TEST_F(XMLRPCClientTest, UserAgentHandler)
{
    // A handler that returns an empty string is treated as if none were set: the client falls back
    // to its own user agent.
    for (const std::string agent : {"", "Mine/1"}) {
        RecordingClient client;
        client.OnUserAgent = [agent] { return agent; };
        client.Send(peer.Url(answer("<methodResponse><params><param><value>x</value></param></params></methodResponse>")));
        ASSERT_TRUE(client.WaitForOutcome());
    }
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test that leaves out the parts that vary.
    EXPECT_EQ(HeaderValue(requests[0], "user-agent").rfind("Venmark Software XML-RPC Client 2.0 (", 0), 0u);
    EXPECT_EQ(HeaderValue(requests[1], "user-agent"), "Mine/1");
}

TEST_F(XMLRPCClientTest, PortsFollowTheScheme)
{
    XMLRPC::Client client;
    // Without a port of its own the client derives one from Secure, 443 with TLS and 80 without. A
    // port set explicitly takes precedence.
    EXPECT_EQ(client.RPCPort(), 443) << "the secure socket starts with TLS on";
    client.Secure = false;
    EXPECT_EQ(client.RPCPort(), 80);
    client.SetRPCPort(8080);
    EXPECT_EQ(client.RPCPort(), 8080);

    RecordingClient secure;
    // The scheme is evaluated within the send, so the flags can be checked at once without waiting
    // for an outcome. The closed port keeps a server from being needed.
    secure.Send("https://127.0.0.1:" + std::to_string(closedPort()) + "/rpc");
    EXPECT_TRUE(secure.Secure);
    EXPECT_EQ(secure.DefaultPort, 443);
    RecordingClient plain;
    plain.Send("http://127.0.0.1:" + std::to_string(closedPort()) + "/rpc");
    EXPECT_FALSE(plain.Secure);
    EXPECT_EQ(plain.DefaultPort, 80);
    RecordingClient upper;
    upper.Send("HTTPS://127.0.0.1:1/rpc");
    EXPECT_FALSE(upper.Secure) << "the scheme is compared exactly";
}

TEST_F(XMLRPCClientTest, AnswersAndErrorCodes)
{
    // The code and text are checked for failures, the value for responses; its default lets the
    // failing rows leave it out.
    struct Case {
        std::string path;
        bool response;
        int32_t code;
        std::string text;
        std::string value = {};
    };
    // The codes fall into groups: 500 for an answer that cannot be read as a method response, 501
    // for an empty one, 502 for an HTTP status, 504 for a lost connection and 505 for other socket
    // errors. A fault keeps the server's code, even when it is sent as a string: "7" becomes 7. A
    // redirect that cannot be followed, for lack of a usable target or because of its status 303,
    // is reported as 502 with its own status.
    const std::string lost = "Server connection has been lost";
    const Case cases[] = {
        {answer("<methodResponse><params><param><value><string>hello</string></value></param></params></methodResponse>"),
         true, 0, "", "hello"},
        {answer("<methodResponse><params><param><value>bare</value></param></params></methodResponse>"), true, 0, "", "bare"},
        {answer(kFault4), false, 4, "Too many parameters"},
        {answer("<methodResponse><fault><value><struct><member><name>faultCode</name><value><string>7</string></value>"
                "</member><member><name>faultString</name><value>Seven</value></member></struct></value></fault>"
                "</methodResponse>"),
         false, 7, "Seven"},
        {"/empty", false, 501, ""},
        {"/html", false, 500, ""},
        {answer("<other><params/></other>"), false, 500, ""},
        {answer("<methodResponse><params><param/></params></methodResponse>"), false, 500, ""},
        {"/status/404", false, 502, "Connection did not complete due to HTTP error #404"},
        {"/status/500", false, 502, "Connection did not complete due to HTTP error #500"},
        {"/redirect/302", false, 502, "Connection did not complete due to HTTP error #302"},
        {"/redirect/301?to=", false, 502, "Connection did not complete due to HTTP error #301"},
        {redirect(303, "/rpc"), false, 502, "Connection did not complete due to HTTP error #303"},
        {redirect(302, "http://127.0.0.1:0/rpc"), false, 502, "Connection did not complete due to HTTP error #302"},
        {"/garbage", false, 502, "Connection did not complete due to HTTP error #0"},
        {"/close", false, 504, lost},
        {"/huge", false, 505, "Unknown socket error #110"},
    };
    for (const auto& c : cases) {
        RecordingClient client;
        client.Send(peer.Url(c.path), "Case.Method");
        ASSERT_TRUE(client.WaitForOutcome()) << c.path;
        // Leaves a moment for a second event: a call must end in exactly one outcome, and the
        // sizes checked below would show another.
        QTest::qWait(20);
        if (c.response) {
            ASSERT_EQ(client.responses.size(), 1u) << c.path;
            EXPECT_EQ(client.responses[0].method, "Case.Method");
            EXPECT_EQ(client.responses[0].result.StringValue(), c.value);
            EXPECT_TRUE(client.errors.empty());
        } else {
            ASSERT_EQ(client.errors.size(), 1u) << c.path;
            EXPECT_TRUE(client.responses.empty()) << c.path;
            EXPECT_EQ(client.errors[0].method, "Case.Method");
            EXPECT_EQ(client.errors[0].code, c.code) << c.path;
            EXPECT_EQ(client.errors[0].text, c.text) << c.path;
            // The client also keeps the code and text of the event, so they can be read after the
            // handler has returned.
            EXPECT_EQ(client.LastError(), c.code);
            EXPECT_EQ(client.LastErrorString(), c.text);
        }
    }

    // Kept out of the table because the rows there are paths on the running peer, while this
    // address has no server behind it.
    RecordingClient refused;
    refused.Send("http://127.0.0.1:" + std::to_string(closedPort()) + "/rpc");
    ASSERT_TRUE(refused.WaitForOutcome());
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].code, 503);
    EXPECT_EQ(refused.errors[0].text, "Could not find server at specified location");
}

// Needs neither the application nor the peer, so it runs without the fixture.
TEST(XMLRPCClient, SocketErrorTable)
{
    // The columns are the socket error, the code reported and its text. 102 maps to 504 and 103 to
    // 503; the other rows give 505. A number without a text of its own is named in the message,
    // negative ones included: -3 ends in "#-3".
    const std::tuple<int32_t, int32_t, const char*> table[] = {
        {100, 505, "Socket drivers could not be initialized"},
        {102, 504, "Server connection has been lost"},
        {103, 503, "Could not find server at specified location"},
        {105, 505, "Cannot bind to port: in use"},
        {106, 505, "Socket was left in invalid state"},
        {107, 505, "Cannot bind to port: permission denied"},
        {108, 505, "Out of memory"},
        {42, 505, "Unknown socket error #42"},
        {-3, 505, "Unknown socket error #-3"},
    };
    for (const auto& [socketError, code, text] : table)
        EXPECT_EQ(XMLRPC::SocketErrorReport(socketError), std::make_pair(code, std::string(text))) << socketError;
}

TEST_F(XMLRPCClientTest, ANilResultIsStillAnAnswer)
{
    // A nil value is a valid result and must reach the response handler, not be mistaken for an
    // answer without a value, which gives error 500.
    RecordingClient client;
    client.Send(peer.Url(answer("<methodResponse><params><param><value><nil/></value></param></params></methodResponse>")));
    ASSERT_TRUE(client.WaitForOutcome());
    ASSERT_EQ(client.responses.size(), 1u);
    EXPECT_TRUE(client.responses[0].result.IsNil());
    // The same holds for an empty string, zero and false: whether an answer came must not be
    // judged by its value.
    for (const char* value : {"<string/>", "<int>0</int>", "<boolean>0</boolean>"}) {
        RecordingClient other;
        other.Send(peer.Url(answer(std::string("<methodResponse><params><param><value>") + value +
                                   "</value></param></params></methodResponse>")));
        ASSERT_TRUE(other.WaitForOutcome());
        EXPECT_EQ(other.responses.size(), 1u) << value;
    }
}

TEST_F(XMLRPCClientTest, LastErrorSurvivesALaterSuccess)
{
    RecordingClient client;
    client.Send(peer.Url(answer(kFault4)));
    ASSERT_TRUE(client.WaitForOutcome());
    client.Send(peer.Url(ok("fine")));
    // Two outcomes in all: the fault of the first send and the answer to the second.
    ASSERT_TRUE(client.WaitForOutcome(2));
    ASSERT_EQ(client.responses.size(), 1u);
    // A success does not clear the last error, so it cannot tell whether the latest call worked;
    // the events do.
    EXPECT_EQ(client.LastError(), 4);
    EXPECT_EQ(client.LastErrorString(), "Too many parameters");
}

TEST_F(XMLRPCClientTest, RedirectsAreFollowedWithTheSameBody)
{
    RecordingClient client;
    // The 302 names a whole address on the same peer, whose answer is the string "moved".
    client.Send(peer.Url(redirect(302, peer.Url(ok("moved")))));
    ASSERT_TRUE(client.WaitForOutcome());
    ASSERT_EQ(client.responses.size(), 1u);
    EXPECT_EQ(client.responses[0].result.StringValue(), "moved");
    // Two requests went out, the original and the one to the new address, but they belong to one
    // send, so begin was raised once.
    EXPECT_EQ(client.sendCompletes, 2);
    EXPECT_EQ(client.sendBegins, 1);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Many HTTP clients turn a POST into a GET without a body on a 302. Here the call has to
    // arrive complete at the new address, or the server could not answer it.
    EXPECT_EQ(requests[0].value(QStringLiteral("body")), requests[1].value(QStringLiteral("body")));
    EXPECT_EQ(HeaderValue(requests[1], "user-agent"), HeaderValue(requests[0], "user-agent"));

    // A relative location is taken relative to the address that answered.
    RecordingClient relative;
    relative.Send(peer.Url(redirect(301, ok("here"))));
    ASSERT_TRUE(relative.WaitForOutcome());
    EXPECT_EQ(relative.responses.size(), 1u);
}

TEST_F(XMLRPCClientTest, ARedirectLoopEndsAfterFiveRedirects)
{
    RecordingClient client;
    client.Send(peer.Url("/loop"));
    ASSERT_TRUE(client.WaitForOutcome());
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0].code, 502);
    EXPECT_EQ(client.errors[0].text, "Connection did not complete due to HTTP error #302");
    // The original request and five redirected ones make six. The redirect that answers the sixth
    // is no longer followed, and its status 302 becomes the error.
    EXPECT_EQ(peer.Requests().size(), 1u + XMLRPC::kMaximumRedirects);
    EXPECT_EQ(client.sendCompletes, 1 + XMLRPC::kMaximumRedirects);
}

TEST_F(XMLRPCClientTest, ASendBeginHandlerCanReplaceTheRequest)
{
    RecordingClient client;
    // The send inside the handler raises the same event again; without this flag the handler would
    // call itself without end.
    bool inner = false;
    client.OnSendBegin = [&](const std::shared_ptr<XMLRPC::Message>&) {
        if (inner)
            return;
        inner = true;
        auto second = XMLRPC::Message::New("LogMessage");
        // Six parameters, as many as a log entry carries in the tests of the log client.
        for (int i = 0; i < 6; ++i)
            second->AddParam("x");
        // Replaces the call whose start is just being announced: the outer send must then neither
        // go out nor report an outcome.
        client.SendMessage(second);
    };
    client.Send(peer.Url("/rpc"), "First");
    ASSERT_TRUE(client.WaitForOutcome());
    // Gives the replaced call time to arrive or to report, so that its absence below means
    // something.
    QTest::qWait(300);
    EXPECT_EQ(peer.Methods(), std::vector<std::string>{"LogMessage"});
    ASSERT_EQ(client.responses.size(), 1u);
    EXPECT_EQ(client.responses[0].method, "LogMessage");
}

TEST_F(XMLRPCClientTest, AnAsynchronousSendGivesUpOnASilentServer)
{
    Settings s = Settings::Current();
    // One second without any data ends the request as a lost connection, code 504. A blocking send
    // to the same silent address reports 501 instead.
    s.RequestStallSeconds = 1;
    Settings::Install(s);
    RecordingClient client;
    client.Send(peer.Url("/silence"));
    ASSERT_TRUE(client.WaitForOutcome());
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0].code, 504);
    EXPECT_EQ(client.errors[0].text, "Server connection has been lost");
}

TEST_F(XMLRPCClientTest, SynchronousSend)
{
    // The fixture's long limits hold unless a case is about one of them.
    Settings s = Settings::Current();
    RecordingClient client;
    // The one message serves for all the sends of this test, so sending must leave it unchanged.
    auto m = XMLRPC::Message::New("LogMessage");
    for (int i = 0; i < 6; ++i)
        m->AddParam("x");
    client.RPCServer = peer.Url("/rpc");
    // The blocking form hands the result back as its return value; of the recorded events it
    // raises just the error event.
    EXPECT_EQ(client.SendSynchronousMessage(m), Variant(true));
    EXPECT_EQ(client.sendBegins, 0);
    EXPECT_EQ(client.sendCompletes, 0);
    EXPECT_TRUE(client.responses.empty());
    EXPECT_EQ(client.ConnectionType, 0) << "the blocking send leaves the connection type alone";

    // The blocking form reports some failures differently: status 404 gives 500 where the
    // asynchronous send gives 502, and a redirect is not followed, so it ends in 500 too. A fault
    // keeps its code 4 in both forms.
    struct Case {
        std::string path;
        int32_t code;
        int stallSeconds;
    };
    // Only the silent server waits for its stall limit; for the others it only ends a hang.
    const Case failures[] = {
        {"/status/404", 500, 30}, // the status is not looked at: the HTML page is unreadable
        {"/silence", 501, 1},
        {redirect(302, "/rpc"), 500, 30},
        {answer(kFault4), 4, 30},
    };
    for (const auto& c : failures) {
        // Installed anew for each row, because the stall limit has to be in force when the send
        // starts.
        s.BlockingStallSeconds = c.stallSeconds;
        Settings::Install(s);
        client.RPCServer = peer.Url(c.path);
        EXPECT_TRUE(client.SendSynchronousMessage(m).IsNil()) << c.path;
        // The errors pile up over the rows, so the latest one is read. The assertion comes first
        // because back() on an empty vector is undefined.
        ASSERT_FALSE(client.errors.empty()) << c.path;
        EXPECT_EQ(client.errors.back().code, c.code) << c.path;
        EXPECT_EQ(client.errors.back().method, "LogMessage");
    }
    // An asynchronous send to a closed port reports 503; the blocking one tells it only as an
    // answer that never came.
    client.RPCServer = "http://127.0.0.1:" + std::to_string(closedPort()) + "/rpc";
    EXPECT_TRUE(client.SendSynchronousMessage(m).IsNil());
    EXPECT_EQ(client.errors.back().code, 501) << "no socket error: an empty answer";

    // A slow answer whose pieces come inside the stall limit is waited for, also when the machine
    // holds it up for seconds and it takes longer than the limit in all.
    s.BlockingStallSeconds = 7;
    Settings::Install(s);
    // 32 pieces a quarter second apart take about 8 seconds, more than the stall limit of 7, yet
    // each gap is far below it. The limit must therefore start afresh with every piece, and the
    // total limit of 30 is not reached.
    client.RPCServer = peer.Url("/drip?pieces=32&interval=0.25");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.SendSynchronousMessage(m).StringValue(), "dripped");
    EXPECT_GT(clock.elapsed(), 7000) << "the whole answer took longer than the stall limit";

    // ... but not beyond the total limit, which comes seconds after the first piece.
    s.BlockingStallSeconds = 30;
    s.BlockingTotalSeconds = 7;
    Settings::Install(s);
    // 130 pieces half a second apart would take 65 seconds. The gaps stay far below the stall
    // limit of 30, so the total limit of 7 alone can end this send.
    client.RPCServer = peer.Url("/drip?pieces=130&interval=0.5");
    EXPECT_TRUE(client.SendSynchronousMessage(m).IsNil());
    // Part of the answer had arrived, which makes it 500 and not the 501 of an empty one.
    EXPECT_EQ(client.errors.back().code, 500) << "a cut-off answer is unreadable";
    EXPECT_TRUE(client.responses.empty());
}

TEST_F(XMLRPCClientTest, AnAnswerCutShortOrResetIsALostConnection)
{
    // Declared before the peers, so the certificate and key files outlast the secure server that
    // uses them.
    TestCertificate certificate;
    CuttingPeer plain;
    CuttingPeer secure(certificate.CertificateFile(), certificate.KeyFile());
    Settings s = Settings::Current();
    // Makes the secure peer acceptable to the client; otherwise its rows would fail in the
    // handshake and not at the cut under test.
    s.ExtraCACertificates = certificate.CertificateFile();
    Settings::Install(s);
    struct Case {
        // With a length announced, 622 against the 200 bytes sent leaves 422 outstanding, so the
        // answer counts as lost although its XML is complete. Without a length the end of the
        // connection marks the end of the answer: an orderly close makes it whole, a bare reset
        // does not.
        CuttingPeer* peer;
        const char* end;
        int announced; // -1: no Content-length
        bool whole;
    };
    // Every answer carries the whole method response in its first 200 bytes.
    const Case cases[] = {
        {&plain, "close", 622, false},
        {&secure, "close", 622, false}, // no close_notify
        {&plain, "reset", 622, false},
        {&plain, "reset", -1, false},
        {&plain, "stall", 622, false},
        {&plain, "close", -1, true},
        {&secure, "notify", -1, true},
        {&secure, "notify-reset", -1, true}, // close_notify came before the reset
    };
    for (const auto& c : cases) {
        const std::string url = c.peer->Url(CuttingPeer::Path(c.end, 200, c.announced));
        SCOPED_TRACE(url);
        // The stalled answer fails at the stall limits; the others end at once.
        const bool stalls = std::string_view(c.end) == "stall";
        s.RequestStallSeconds = stalls ? 1 : 30;
        s.BlockingStallSeconds = stalls ? 1 : 30;
        Settings::Install(s);
        RecordingClient client;
        client.Send(url, "Case.Method");
        ASSERT_TRUE(client.WaitForOutcome());
        auto m = XMLRPC::Message::New("Case.Method");
        // The same address is called again in the blocking form, after the asynchronous outcome is
        // in. The order of the recorded errors is therefore fixed: first 504, then 501.
        const Variant blocking = client.SendSynchronousMessage(m);
        // Reduced to code and text, as the recorded struct has no equality operator.
        std::vector<std::pair<int32_t, std::string>> errors;
        for (const auto& e : client.errors)
            errors.emplace_back(e.code, e.text);
        if (c.whole) {
            // One response although two calls succeeded: the blocking one returns its result and
            // raises no event.
            ASSERT_EQ(client.responses.size(), 1u);
            EXPECT_EQ(client.responses[0].result.StringValue(), "whole");
            EXPECT_EQ(blocking.StringValue(), "whole");
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_TRUE(client.responses.empty());
            EXPECT_TRUE(blocking.IsNil());
            // The blocking send reports no socket error: it got no answer at all.
            const std::vector<std::pair<int32_t, std::string>> expected = {{504, "Server connection has been lost"},
                                                                           {501, ""}};
            EXPECT_EQ(errors, expected);
        }
    }
}

TEST_F(XMLRPCClientTest, TLS)
{
    TestCertificate certificate;
    XMLRPCPeer secure(certificate.CertificateFile(), certificate.KeyFile());

    // The certificate is not yet among the accepted ones, so the handshake fails. That surfaces as
    // socket error 109, which has no text of its own and is reported as 505.
    RecordingClient refused;
    refused.Send(secure.Url("/rpc"), "LogMessage");
    ASSERT_TRUE(refused.WaitForOutcome());
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].code, 505);
    EXPECT_EQ(refused.errors[0].text, "Unknown socket error #109");

    Settings s = Settings::Current();
    // From here on the clients accept the peer's certificate; the setting has to be installed
    // before a send to take effect.
    s.ExtraCACertificates = certificate.CertificateFile();
    Settings::Install(s);
    RecordingClient trusted;
    trusted.Send(secure.Url(answer("<methodResponse><params><param><value>tls</value></param></params></methodResponse>")));
    ASSERT_TRUE(trusted.WaitForOutcome());
    ASSERT_EQ(trusted.responses.size(), 1u);
    EXPECT_EQ(trusted.responses[0].result.StringValue(), "tls");

    // From plain to encrypted is followed; from encrypted to plain never.
    RecordingClient upgrade;
    upgrade.Send(peer.Url(redirect(302, secure.Url(ok("up")))));
    ASSERT_TRUE(upgrade.WaitForOutcome());
    EXPECT_EQ(upgrade.responses.size(), 1u);
    // The first address was a plain one, so the flag was off at the start of the send; following
    // the redirect turned TLS on.
    EXPECT_TRUE(upgrade.Secure);

    // The upgrade above has already left a request at the plain peer, so the count is taken anew.
    const size_t plainBefore = peer.Requests().size();
    RecordingClient downgrade;
    downgrade.Send(secure.Url(redirect(302, peer.Url(ok("down")))));
    ASSERT_TRUE(downgrade.WaitForOutcome());
    ASSERT_EQ(downgrade.errors.size(), 1u);
    // A refused downgrade is reported like other redirects that are not followed: as an HTTP
    // error, not as a TLS failure.
    EXPECT_EQ(downgrade.errors[0].code, 502);
    // Leaves time for a request sent by mistake to reach the plain peer before it is counted.
    QTest::qWait(200);
    EXPECT_EQ(peer.Requests().size(), plainBefore) << "nothing went out in the clear";
}
