#pragma once
// Posts XML-RPC method calls to one endpoint over HTTP or HTTPS and turns the answer into a value
// or an error. Built on the secure HTTP socket, whose page, progress and error events it consumes
// and answers with events of its own.
//
// Every failure, from the socket up to a fault answer, is reported the same way: OnError with the
// method name, a code and a text, which is also kept as the last error (until the next error; a
// later success does not clear it). Codes: the server's fault code; 500 unreadable answer; 501
// empty answer; 502 an HTTP status that cannot be followed; 503/504/505 socket errors.
//
// One request at a time: a send while another is under way abandons the earlier one, whose
// answer then never arrives. All events arrive on the event loop.

#include "services/XMLRPCMessage.h"

#include "platform/HTTPSocket.h"
#include "platform/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace XMLRPC {

/// Redirects followed for one message; one more ends it with error 502.
inline constexpr int kMaximumRedirects = 5;

/// Where a redirect leads.
struct Redirect {
    std::string Url;
    bool Secure = false;
};

/// Where the answer of `from` that names `location` sends the request next: an http or https
/// address, a relative location taken relative to `from`; never from an encrypted request
/// (`secure`) to a plain one, and only to an address the socket can connect to. None when the
/// redirect cannot be followed.
std::optional<Redirect> RedirectTarget(const std::string& from, const std::string& location, bool secure);

/// The code and text that the client reports for an error of its socket (platform::SocketError):
/// 503 for 103, 504 for 102, 505 with the socket error's own text for every other.
std::pair<int32_t, std::string> SocketErrorReport(int32_t socketError);

class Client : public platform::HTTPSecureSocket {
public:
    Client();
    ~Client() override;

    /// The endpoint: scheme, host, optional ":" and port, path. Callers set it before each send.
    std::string RPCServer;

    /// The port set with SetRPCPort, else 443 while Secure is on and 80 while it is off.
    int32_t RPCPort() const noexcept;
    void SetRPCPort(int32_t port) noexcept { mOverridePort = port; }

    int32_t LastError() const noexcept { return mLastError; }
    const std::string& LastErrorString() const noexcept { return mLastErrorString; }

    /// Posts the call and returns at once: OnResponseReceived or OnError follows on the event loop.
    /// An answer with status 200 that carries nil still raises OnResponseReceived (with nil).
    /// Redirects (301, 302) are followed to their "Location", never from https to http.
    void SendMessage(std::shared_ptr<Message> message);
    /// Posts the call and waits, without running the event loop, until the server has answered,
    /// the connection stalls for BlockingStallSeconds, or BlockingTotalSeconds pass (settings).
    /// The body, whatever the HTTP status, is decoded and returned; nil after an error (raised
    /// through OnError). Raises no other event and follows no redirect.
    platform::Variant SendSynchronousMessage(std::shared_ptr<Message> message);

    // Events. Each is skipped while unset.
    /// An asynchronous send was answered with status 200 and a result.
    std::function<void(const std::string& methodName, const platform::Variant& result)> OnResponseReceived;
    /// Body bytes received so far and the announced length (0 without "Content-length").
    std::function<void(const Message& message, double received, double total)> OnReceiveProgress;
    /// Just before an asynchronous request is posted. A handler may send another message on this
    /// client: that one then goes out instead, and the message given here is not posted.
    std::function<void(const std::shared_ptr<Message>& message)> OnSendBegin;
    /// An answer page of an asynchronous send has arrived (again for each redirect), before it is read.
    std::function<void(const std::shared_ptr<Message>& message)> OnSendComplete;
    /// Bytes sent so far and bytes sent plus bytes still to send.
    std::function<void(const Message& message, double sent, double total)> OnSendProgress;
    /// The user agent for the next send; "" (or no handler) gives the client's own.
    std::function<std::string()> OnUserAgent;
    /// Method name, code, text; answers true when the handler has dealt with the error.
    std::function<bool(const std::string& methodName, int32_t code, const std::string& text)> OnError;

private:
    // The socket's own events are answered here and not passed on.
    using platform::HTTPSocket::OnHeadersReceived;
    using platform::HTTPSocket::OnPageReceived;

    std::string DefaultUserAgent() const;
    /// Stores the error and raises OnError; true when no handler dealt with it.
    bool IssueError(int32_t code, const std::string& text);
    /// The decoded result, or none after an error has been issued.
    std::optional<platform::Variant> ProcessResponse(const std::string& text);
    void prepare(const std::shared_ptr<Message>& message, const std::string& userAgent);
    std::string methodName() const;

    void socketPageReceived(const std::string& url, int32_t status, const platform::InternetHeaders& headers,
                            const std::string& content);
    void socketError(int32_t code);
    bool followRedirect(const std::string& from, const std::string& location);

    std::shared_ptr<Message> mLastMessage;
    int32_t mLastError = 0;
    std::string mLastErrorString;
    int32_t mOverridePort = 0;
    int mRedirects = 0;
};

} // namespace XMLRPC
