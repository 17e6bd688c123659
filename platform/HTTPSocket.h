#pragma once
// The framework's HTTP client: HTTP/1.0, one request per connection, plain or over TLS.
//
// Asynchronous requests report through the On... events, always later on the event loop, never
// from inside the call that started them. Post keeps the answer in memory; Get streams it into a
// file. A new request, Close() and the destructor abandon the
// request under way: its connection is closed and none of its events arrives afterwards. Event
// handlers may start a new request on the same socket, and may destroy the socket.
//
// TLS checks the peer's certificate chain and host name, TLS 1.2 or later; errors are never
// ignored. The body of an answer runs until the server closes the connection and is refused
// beyond MaximumContentBytes. A body that ends short of its "Content-length" is no answer, nor is
// one without a length whose connection the server resets, unless over TLS its close_notify came
// first: the connection counts as lost. Every call must be made on the thread of the event loop.

#include "platform/FolderItem.h"
#include "platform/InternetHeaders.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Codes of the socket's OnError event.
namespace SocketError {
inline constexpr int32_t DriversNotInitialized = 100;
/// The connection broke or was reset, the server closed it before answering or before the whole
/// announced body, or it made no progress in time.
inline constexpr int32_t LostConnection = 102;
/// The host is unknown or unreachable, refuses the connection, or the address names no host.
inline constexpr int32_t NameResolutionFailed = 103;
inline constexpr int32_t AddressInUse = 105;
inline constexpr int32_t InvalidState = 106;
inline constexpr int32_t PermissionDenied = 107;
inline constexpr int32_t OutOfMemory = 108;
/// The TLS handshake failed or the server's certificate was not accepted.
inline constexpr int32_t SecureConnectionFailed = 109;
/// The answer's header or body exceeds the socket's limits.
inline constexpr int32_t AnswerTooLarge = 110;
/// The file of a Get cannot be created or written.
inline constexpr int32_t FileWriteFailed = 111;
} // namespace SocketError

/// The parts of an address that a request needs.
struct HTTPAddress {
    /// The host name or address, without the brackets of an IPv6 literal.
    std::string Host;
    /// Host and port exactly as the address writes them (the "Host" header).
    std::string Authority;
    int32_t Port = 0;
    /// Everything from the first "/" after the host, without a fragment; "/" when there is none.
    std::string Path;
};

/// Reads "scheme://host[:port][/path]". The scheme is optional and not looked at (the socket's
/// Secure decides about TLS); without a port the address gets `defaultPort`. None when there is
/// no host or the port is not a number from 1 to 65535.
std::optional<HTTPAddress> ParseHTTPAddress(std::string_view url, int32_t defaultPort);

class HTTPSocket {
public:
    /// Sets the request headers "Accept" "*/*" and "Accept-Language" "en".
    HTTPSocket();
    virtual ~HTTPSocket();
    HTTPSocket(const HTTPSocket&) = delete;
    HTTPSocket& operator=(const HTTPSocket&) = delete;

    /// Connect with TLS.
    bool Secure = false;
    /// The port for addresses that name none.
    int32_t DefaultPort = 80;
    /// Kept for callers that set it; every TLS connection uses TLS 1.2 or later.
    int32_t ConnectionType = 0;
    /// An asynchronous request fails with LostConnection after this many seconds in which the
    /// connection neither changed its state nor sent or received data; 0 for no limit.
    int32_t StallSeconds = 30;
    /// The blocking Post stops after this many seconds in all, whatever the progress; 0 for no limit.
    int32_t TotalSeconds = 30;
    /// Answers with a longer body are refused (asynchronous) or cut off there (blocking).
    int64_t MaximumContentBytes = int64_t{1} << 20;
    /// The longest body that a Get writes into its file; 0 for no limit. An answer that announces a
    /// longer one is refused as soon as its headers have come, before any of the body is written;
    /// a body that grows longer stops at the limit. Both fail with AnswerTooLarge, and the file
    /// keeps what was written (at most this many bytes).
    int64_t MaximumFileBytes = 0;
    /// A PEM file of certificate authorities trusted besides the system's; "" for the system's only.
    std::string ExtraCACertificates;

    /// Sets a request header for this and later requests; a header of that name is replaced.
    void SetRequestHeader(std::string_view name, std::string value);
    const InternetHeaders& RequestHeaders() const noexcept { return mRequestHeaders; }
    /// The body and its "Content-type" for this and later posts.
    void SetPostContent(std::string content, std::string contentType);

    /// Starts a POST and returns at once; the outcome arrives as OnPageReceived or OnError.
    void Post(const std::string& url);
    /// Starts a GET and returns at once. `file` is created, or emptied when it exists, and the body
    /// of the answer, whatever its status, is written into it as it arrives; none of it stays in
    /// memory, and MaximumFileBytes applies instead of MaximumContentBytes. No redirect is followed.
    /// The outcome arrives as OnDownloadComplete or OnError (also when the file cannot be written).
    void Get(const std::string& url, const FolderItem& file);
    /// Posts and waits, without running the event loop and without raising any event, until the
    /// server has closed the connection, `seconds` pass without progress (the wait restarts at
    /// every change of the connection and every piece of data), or TotalSeconds pass in all.
    /// Returns the body received so far: "" when the connection failed, broke or was reset, no
    /// header came, or the body stopped short of its announced length (the server closed, reset
    /// or stalled, or TotalSeconds passed). A body without a length that a time-out stops comes
    /// back as far as it came; one over MaximumContentBytes is cut off there.
    std::string Post(const std::string& url, int32_t seconds);
    /// Abandons the request under way, if any.
    void Close();
    /// True while an asynchronous request is under way.
    bool IsBusy() const noexcept { return mCurrent != nullptr; }

    // Events of asynchronous requests. Each runs on the event loop; an unset one is skipped.
    std::function<void()> OnConnected;
    /// The connection failed or broke before the answer was complete (codes in SocketError).
    std::function<void(int32_t code)> OnError;
    /// The status line and headers have arrived.
    std::function<void(const InternetHeaders& headers, int32_t status)> OnHeadersReceived;
    /// After each piece of the body: body bytes so far, the length that "Content-length"
    /// announces (0 without one), the piece itself.
    std::function<void(int64_t received, int64_t total, const std::string& piece)> OnReceiveProgress;
    /// As the request goes out: bytes sent so far and bytes still to send.
    std::function<void(int64_t sent, int64_t left)> OnSendProgress;
    /// The server has closed the connection after its whole answer. A status line that cannot be
    /// read gives the status 0.
    std::function<void(const std::string& url, int32_t status, const InternetHeaders& headers,
                       const std::string& content)>
        OnPageReceived;
    /// The server has closed the connection after its whole answer to a Get, and the body is in `file`.
    std::function<void(const std::string& url, int32_t status, const InternetHeaders& headers,
                       const FolderItem& file)>
        OnDownloadComplete;

private:
    class Exchange;
    friend class Exchange;

    void abandon();
    /// Starts an asynchronous request; the answer's body goes into `file`, or without one is kept
    /// in memory up to the limit.
    void start(const char* method, const std::string& url, const FolderItem* file = nullptr);
    std::string requestText(const char* method, const HTTPAddress& address) const;

    InternetHeaders mRequestHeaders;
    std::string mPostContent;
    std::string mPostContentType;
    Exchange* mCurrent = nullptr;
};

/// The framework's secure socket: the same client with Secure on and the default port 443.
class HTTPSecureSocket : public HTTPSocket {
public:
    HTTPSecureSocket()
    {
        Secure = true;
        DefaultPort = 443;
    }
};

} // namespace platform
