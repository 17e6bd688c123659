/*
 * Sends a message's serialised call through the HTTP socket it derives from and turns the outcome
 * into a result or a numbered error. Both kinds of send go through prepare, which loads the
 * request and remembers the message that later events are reported for. An asynchronous send comes
 * back through the socket's page or error event, where the status decides between decoding,
 * redirecting and failing. A blocking send takes the body straight from Post and decodes it on the
 * spot.
 */
#include "services/XMLRPCClient.h"

#include "services/XMLRPC.h"

#include "frame/AppVMK.h"
#include "frame/Settings.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"

#include <QUrl>
#include <QtGlobal>

namespace XMLRPC {

Client::Client()
{
    // The base class is spelled out because this class has its own OnError and progress events,
    // which would otherwise be assigned instead. The handlers capture this, so they must not
    // outlive the client.
    platform::HTTPSocket::OnPageReceived = [this](const std::string& url, int32_t status,
                                                  const platform::InternetHeaders& headers,
                                                  const std::string& content) {
        socketPageReceived(url, status, headers, content);
    };
    platform::HTTPSocket::OnError = [this](int32_t code) { socketError(code); };
    platform::HTTPSocket::OnReceiveProgress = [this](int64_t received, int64_t total, const std::string&) {
        if (OnReceiveProgress && mLastMessage)
            OnReceiveProgress(*mLastMessage, static_cast<double>(received), static_cast<double>(total));
    };
    // The socket counts what is left, the client's event the whole: 300 bytes sent with 700 left
    // is reported as 300 of 1000.
    platform::HTTPSocket::OnSendProgress = [this](int64_t sent, int64_t left) {
        if (OnSendProgress && mLastMessage)
            OnSendProgress(*mLastMessage, static_cast<double>(sent), static_cast<double>(sent + left));
    };
}

Client::~Client() = default;

int32_t Client::RPCPort() const noexcept
{
    // Zero stands for no override, so SetRPCPort(0) brings back the port that follows Secure.
    if (mOverridePort != 0)
        return mOverridePort;
    return Secure ? 443 : 80;
}

std::string Client::methodName() const { return mLastMessage ? mLastMessage->MethodName : std::string(); }

std::string Client::DefaultUserAgent() const
{
    const std::string longVersion = AppExists() ? App().LongVersion : std::string();
    return "Venmark Software XML-RPC Client 2.0 (Qt " + std::string(qVersion()) + "; Mac OS Carbon Mach-O; " +
           longVersion + ")";
}

bool Client::IssueError(int32_t code, const std::string& text)
{
    // Stored before the handler runs, so that the handler can already read LastError.
    mLastError = code;
    mLastErrorString = text;
    bool handled = false;
    if (OnError)
        handled = OnError(methodName(), code, text);
    return !handled;
}

std::optional<platform::Variant> Client::ProcessResponse(const std::string& text)
{
    Response r = ParseResponse(text);
    switch (r.kind) {
    // A nil result still comes back as a filled optional. The empty one means that the error has
    // been raised here, so callers must not raise it again.
    case Response::Kind::Value: return std::move(r.Value);
    case Response::Kind::Empty: IssueError(501, {}); break;
    case Response::Kind::Unreadable: IssueError(500, {}); break;
    case Response::Kind::Fault: IssueError(r.FaultCode, r.FaultString); break;
    }
    return std::nullopt;
}

void Client::prepare(const std::shared_ptr<Message>& message, const std::string& userAgent)
{
    SetRequestHeader("user-agent", userAgent.empty() ? DefaultUserAgent() : userAgent);
    SetPostContent(message->Serialize(), "text/xml");
    mLastMessage = message;
    // Secure has to be set before RPCPort is asked, since without an override the port follows it.
    Secure = RPCServer.compare(0, 5, "https") == 0;
    DefaultPort = RPCPort();

    const Settings& settings = Settings::Current();
    StallSeconds = settings.RequestStallSeconds;
    TotalSeconds = settings.BlockingTotalSeconds;
    ExtraCACertificates = settings.ExtraCACertificates;
}

void Client::SendMessage(std::shared_ptr<Message> message)
{
    if (!message)
        throw platform::NilObjectException("No message to send");
    const std::string userAgent = OnUserAgent ? OnUserAgent() : std::string();
    prepare(message, userAgent);
    ConnectionType = 1;
    mRedirects = 0;
    if (OnSendBegin)
        OnSendBegin(message);
    // A SendBegin handler that sent a message of its own has made that the request.
    if (mLastMessage == message)
        Post(RPCServer);
}

platform::Variant Client::SendSynchronousMessage(std::shared_ptr<Message> message)
{
    if (!message)
        throw platform::NilObjectException("No message to send");
    const std::string userAgent = OnUserAgent ? OnUserAgent() : std::string();
    prepare(message, userAgent);
    // The body is decoded without a look at the status; an empty one gives error 501 and a nil
    // result.
    const std::string body = Post(RPCServer, Settings::Current().BlockingStallSeconds);
    return ProcessResponse(body).value_or(platform::Variant());
}

void Client::socketPageReceived(const std::string& url, int32_t status, const platform::InternetHeaders& headers,
                                const std::string& content)
{
    // Held here because an OnSendComplete handler may send another message, which replaces
    // mLastMessage; the result is still reported under this message's name.
    const std::shared_ptr<Message> message = mLastMessage;
    if (OnSendComplete)
        OnSendComplete(message);
    if (status == 200) {
        if (auto result = ProcessResponse(content); result && OnResponseReceived)
            OnResponseReceived(message ? message->MethodName : std::string(), *result);
        return;
    }
    // A refused redirect falls through to the error below: a 302 without a location ends as 502
    // with #302 in its text.
    if ((status == 301 || status == 302) && followRedirect(url, headers.Value("Location")))
        return;
    IssueError(502, "Connection did not complete due to HTTP error #" + platform::Str(int64_t{status}));
}

bool Client::followRedirect(const std::string& from, const std::string& location)
{
    // Five redirects pass; the sixth raises the count to 6 and is refused.
    if (location.empty() || ++mRedirects > kMaximumRedirects)
        return false;
    const auto target = RedirectTarget(from, location, Secure);
    if (!target)
        return false;
    // Both must match the new address before Post. A port set with SetRPCPort is not carried over
    // to the target.
    Secure = target->Secure;
    DefaultPort = Secure ? 443 : 80;
    Post(target->Url);
    return true;
}

// A location of "c" answered from the path /a/b leads to /a/c on the same host. Going from http up
// to https is allowed.
std::optional<Redirect> RedirectTarget(const std::string& from, const std::string& location, bool secure)
{
    // A relative location is taken relative to the address that answered.
    const QUrl target = QUrl(QString::fromStdString(from)).resolved(QUrl(QString::fromStdString(location)));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    const bool toSecure = scheme == QLatin1String("https");
    // Never from an encrypted connection to a plain one.
    if (secure && !toSecure)
        return std::nullopt;
    Redirect next {target.toString(QUrl::FullyEncoded).toStdString(), toSecure};
    // An address the socket cannot connect to (port 0) is a status that cannot be followed.
    if (!platform::ParseHTTPAddress(next.Url, toSecure ? 443 : 80))
        return std::nullopt;
    return next;
}

void Client::socketError(int32_t code)
{
    const auto [rpcCode, text] = SocketErrorReport(code);
    IssueError(rpcCode, text);
}

// A code that is not listed, such as 104, gives 505 with "Unknown socket error #104".
std::pair<int32_t, std::string> SocketErrorReport(int32_t socketError)
{
    switch (socketError) {
    case 100: return {505, "Socket drivers could not be initialized"};
    case 102: return {504, "Server connection has been lost"};
    case 103: return {503, "Could not find server at specified location"};
    case 105: return {505, "Cannot bind to port: in use"};
    case 106: return {505, "Socket was left in invalid state"};
    case 107: return {505, "Cannot bind to port: permission denied"};
    case 108: return {505, "Out of memory"};
    default: return {505, "Unknown socket error #" + platform::Str(int64_t{socketError})};
    }
}

} // namespace XMLRPC
