#include "platform/HTTPSocket.h"

#include "platform/Dispatch.h"
#include "platform/HTTPResponseReader.h"
#include "platform/NewItems.h"
#include "platform/Numbers.h"
#include "platform/ResetWatch.h"
#include "platform/Yield.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

/// Every event of an asynchronous request reaches its handler through here, on the event loop;
/// an exception that a handler lets out goes to the program's unhandled-exception handler.
void dispatchEvent(const std::function<void()>& raise) { GuardedDispatch(raise); }

/// Drops the characters that would end a header line or the request line early.
std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    return out;
}

std::string requestPath(std::string_view path)
{
    std::string out;
    for (unsigned char c : path) {
        if (c == ' ')
            out += "%20";
        else if (c >= 0x20 && c != 0x7F)
            out.push_back(static_cast<char>(c));
    }
    return out;
}

int32_t mapSocketError(QAbstractSocket::SocketError error, bool connected)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyNotFoundError:
        return SocketError::NameResolutionFailed;
    case QAbstractSocket::NetworkError:
        return connected ? SocketError::LostConnection : SocketError::NameResolutionFailed;
    case QAbstractSocket::SocketAccessError: return SocketError::PermissionDenied;
    case QAbstractSocket::SocketResourceError: return SocketError::OutOfMemory;
    case QAbstractSocket::AddressInUseError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        return SocketError::AddressInUse;
    case QAbstractSocket::UnsupportedSocketOperationError:
    case QAbstractSocket::UnfinishedSocketOperationError:
    case QAbstractSocket::OperationError:
        return SocketError::InvalidState;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SocketError::SecureConnectionFailed;
    default: return SocketError::LostConnection;
    }
}

void configureTLS(QSslSocket& socket, const std::string& extraCA)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCA.empty()) {
        // Setting a list replaces the system's roots, so they are added first.
        auto roots = QSslConfiguration::systemCaCertificates();
        roots += QSslCertificate::fromPath(QString::fromStdString(extraCA), QSsl::Pem);
        config.setCaCertificates(roots);
    }
    socket.setSslConfiguration(config);
}

/// Qt's TLS backends report the peer's close_notify, as they decrypt it, by this error and text;
/// the TCP close or reset after it comes as the same error with the TCP layer's text.
bool isCloseNotify(const QSslSocket& socket, QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::RemoteHostClosedError && socket.isEncrypted()
        && socket.errorString() == QSslSocket::tr("The TLS/SSL connection has been closed");
}

void connectSocket(QSslSocket& socket, const HTTPAddress& address, bool secure)
{
    const auto port = static_cast<quint16>(address.Port);
    if (secure)
        socket.connectToHostEncrypted(QString::fromStdString(address.Host), port);
    else
        socket.connectToHost(QString::fromStdString(address.Host), port);
}

// Opens the download's file, emptied, never through a link to nothing (platform/NewItems.h).
bool openSink(QFile& sink, const FolderItem& file)
{
    const int fd = OpenToWrite(file.NativePath(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (sink.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace

std::optional<HTTPAddress> ParseHTTPAddress(std::string_view url, int32_t defaultPort)
{
    if (const size_t scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    if (const size_t hash = url.find('#'); hash != std::string_view::npos)
        url = url.substr(0, hash);
    const size_t slash = url.find_first_of("/?");
    HTTPAddress a;
    a.Authority = std::string(url.substr(0, slash));
    a.Path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (!a.Path.empty() && a.Path.front() == '?')
        a.Path.insert(a.Path.begin(), '/');

    std::string_view hostPort = a.Authority;
    std::string_view port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        a.Host = std::string(hostPort.substr(1, close - 1));
        std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        const size_t colon = hostPort.rfind(':');
        a.Host = std::string(hostPort.substr(0, colon));
        if (colon != std::string_view::npos)
            port = hostPort.substr(colon + 1);
    }
    if (a.Host.empty() || a.Host.find_first_of(" @\t\r\n") != std::string::npos)
        return std::nullopt;
    a.Port = defaultPort;
    if (!port.empty() || a.Authority.back() == ':') {
        int64_t p = 0;
        if (!ParseInt64(port, p) || p < 1 || p > 65535 || port.front() == '+' || port.front() == '-')
            return std::nullopt;
        a.Port = static_cast<int32_t>(p);
    }
    if (a.Port < 1 || a.Port > 65535)
        return std::nullopt;
    return a;
}

// One asynchronous request. It lives until its last event has been raised and is deleted later
// from the event loop, so that a handler that abandons it (or destroys the socket) never pulls
// the object out from under the code that raised the event.
class HTTPSocket::Exchange : public QObject {
public:
    Exchange(HTTPSocket* owner, std::string url, const FolderItem* file)
        : Owner(owner), Url(std::move(url)),
          FileLimit(file ? std::max<int64_t>(owner->MaximumFileBytes, 0) : 0),
          Reader(file ? (FileLimit > 0 ? FileLimit : std::numeric_limits<int64_t>::max()) : owner->MaximumContentBytes,
                 file == nullptr)
    {
        if (file) {
            SinkFile = *file;
            Sink = std::make_unique<QFile>(QString::fromStdString(file->NativePath()));
        }
        Socket = new QSslSocket(this);
        Stall = new QTimer(this);
        Stall->setSingleShot(true);
    }

    /// Stops every further event of this request; the object goes away later.
    void Detach()
    {
        if (Owner && Owner->mCurrent == this)
            Owner->mCurrent = nullptr;
        Owner = nullptr;
        Stall->stop();
        QObject::disconnect(Socket, nullptr, nullptr, nullptr);
        QObject::disconnect(Stall, nullptr, nullptr, nullptr);
        Socket->abort();
        Watch.Release();
        // What has arrived stays in the file; nothing more is written to it.
        if (Sink)
            Sink->close();
        deleteLater();
    }

    /// Raises an event of the owner while the request is still its current one; false when the
    /// request has been abandoned meanwhile (also by the handler itself).
    template <typename F> bool Raise(F&& raise)
    {
        if (!Owner)
            return false;
        dispatchEvent([&] { raise(*Owner); });
        return Owner != nullptr;
    }

    void Progress()
    {
        if (StallMs > 0)
            Stall->start(StallMs);
    }

    void Fail(int32_t code)
    {
        HTTPSocket* owner = Owner;
        Detach();
        if (owner && owner->OnError)
            dispatchEvent([&] { owner->OnError(code); });
    }

    void Finish()
    {
        Reader.Close();
        // A body short of its announced length, or one without a length that a reset ended, is a
        // broken connection and no answer: a cut installer or a cut XML-RPC answer can look whole.
        // A body that has all its announced bytes is whole, however the connection ends after it,
        // and so is one that the TLS close_notify ended before a reset.
        if (!Reader.HeadDone() || Reader.CutShort()
            || (!Reader.LengthAnnounced() && Watch.PeerReset() && !CloseNotify)) {
            Fail(SocketError::LostConnection);
            return;
        }
        if (Sink) {
            if (!Sink->flush() || Sink->error() != QFileDevice::NoError) {
                Fail(SocketError::FileWriteFailed);
                return;
            }
            Sink->close();
        }
        HTTPSocket* owner = Owner;
        Detach();
        if (!owner)
            return;
        if (Sink) {
            if (owner->OnDownloadComplete)
                dispatchEvent([&] { owner->OnDownloadComplete(Url, Reader.Status(), Reader.Headers(), SinkFile); });
        } else if (owner->OnPageReceived) {
            dispatchEvent([&] { owner->OnPageReceived(Url, Reader.Status(), Reader.Headers(), Reader.Body()); });
        }
    }

    void SendRequest()
    {
        if (Sent)
            return;
        Sent = true;
        Socket->write(Request.data(), static_cast<qint64>(Request.size()));
    }

    void ReadAvailable()
    {
        while (Owner && Socket->bytesAvailable() > 0) {
            const QByteArray data = Socket->read(64 * 1024);
            const bool hadHead = Reader.HeadDone();
            const std::string piece = Reader.Feed(std::string_view(data.constData(), static_cast<size_t>(data.size())));
            if (Reader.TooLarge()) {
                Fail(SocketError::AnswerTooLarge);
                return;
            }
            if (!hadHead && Reader.HeadDone()) {
                // A file that would grow past the limit is refused before any of it is written.
                if (FileLimit > 0 && Reader.Announced() > FileLimit) {
                    Fail(SocketError::AnswerTooLarge);
                    return;
                }
                if (!Raise([&](HTTPSocket& o) {
                        if (o.OnHeadersReceived)
                            o.OnHeadersReceived(Reader.Headers(), Reader.Status());
                    }))
                    return;
            }
            if (Reader.HeadDone() && !piece.empty()) {
                if (Sink && Sink->write(piece.data(), static_cast<qint64>(piece.size())) !=
                                static_cast<qint64>(piece.size())) {
                    Fail(SocketError::FileWriteFailed);
                    return;
                }
                const int64_t received = Reader.BodyBytes();
                if (!Raise([&](HTTPSocket& o) {
                        if (o.OnReceiveProgress)
                            o.OnReceiveProgress(received, Reader.Announced(), piece);
                    }))
                    return;
            }
        }
    }

    HTTPSocket* Owner;
    std::string Url;
    std::string Request;
    QSslSocket* Socket;
    QTimer* Stall;
    int StallMs = 0;
    bool Secure = false;
    bool Sent = false;
    bool Connected = false;
    /// The peer's TLS close_notify has come.
    bool CloseNotify = false;
    int64_t Written = 0;
    /// MaximumFileBytes of a Get at its start; 0 for none.
    int64_t FileLimit;
    HTTPResponseReader Reader;
    /// Tells the server's reset from its close, which Qt reports alike.
    ResetWatch Watch;
    /// The file of a Get; none for a Post.
    std::unique_ptr<QFile> Sink;
    FolderItem SinkFile;
};

HTTPSocket::HTTPSocket()
{
    mRequestHeaders.SetHeader("Accept", "*/*");
    mRequestHeaders.SetHeader("Accept-Language", "en");
}

HTTPSocket::~HTTPSocket() { abandon(); }

void HTTPSocket::abandon()
{
    if (mCurrent)
        mCurrent->Detach();
    mCurrent = nullptr;
}

void HTTPSocket::Close() { abandon(); }

void HTTPSocket::SetRequestHeader(std::string_view name, std::string value)
{
    mRequestHeaders.SetHeader(oneLine(name), oneLine(value));
}

void HTTPSocket::SetPostContent(std::string content, std::string contentType)
{
    mPostContent = std::move(content);
    mPostContentType = oneLine(contentType);
}

std::string HTTPSocket::requestText(const char* method, const HTTPAddress& address) const
{
    std::string r = std::string(method) + " " + requestPath(address.Path) + " HTTP/1.0\r\n";
    r += "Host: " + oneLine(address.Authority) + "\r\n";
    for (size_t i = 0; i < mRequestHeaders.Count(); ++i)
        r += mRequestHeaders.Name(i) + ": " + mRequestHeaders.Value(i) + "\r\n";
    if (std::string_view(method) == "POST") {
        r += "Content-type: " + mPostContentType + "\r\n";
        r += "Content-length: " + Str(static_cast<int64_t>(mPostContent.size())) + "\r\n\r\n";
        r += mPostContent;
    } else {
        r += "\r\n";
    }
    return r;
}

void HTTPSocket::Post(const std::string& url) { start("POST", url); }

void HTTPSocket::Get(const std::string& url, const FolderItem& file) { start("GET", url, &file); }

void HTTPSocket::start(const char* method, const std::string& url, const FolderItem* file)
{
    abandon();
    auto* ex = new Exchange(this, url, file);
    mCurrent = ex;
    ex->Secure = Secure;
    ex->StallMs = StallSeconds > 0 ? StallSeconds * 1000 : 0;

    const auto address = ParseHTTPAddress(url, DefaultPort);
    if (!address || (Secure && !QSslSocket::supportsSsl())) {
        // Reported from the event loop, like every other outcome.
        const int32_t code = address ? SocketError::SecureConnectionFailed : SocketError::NameResolutionFailed;
        QTimer::singleShot(0, ex, [ex, code] { ex->Fail(code); });
        return;
    }
    if (ex->Sink && !openSink(*ex->Sink, ex->SinkFile)) {
        QTimer::singleShot(0, ex, [ex] { ex->Fail(SocketError::FileWriteFailed); });
        return;
    }
    ex->Request = requestText(method, *address);
    if (Secure)
        configureTLS(*ex->Socket, ExtraCACertificates);

    QSslSocket* s = ex->Socket;
    QObject::connect(ex->Stall, &QTimer::timeout, ex, [ex] { ex->Fail(SocketError::LostConnection); });
    QObject::connect(s, &QAbstractSocket::stateChanged, ex, [ex] { ex->Progress(); });
    QObject::connect(s, &QAbstractSocket::connected, ex, [ex] {
        ex->Connected = true;
        ex->Watch.Watch(ex->Socket->socketDescriptor());
        ex->Progress();
        if (!ex->Raise([](HTTPSocket& o) {
                if (o.OnConnected)
                    o.OnConnected();
            }))
            return;
        if (!ex->Secure)
            ex->SendRequest();
    });
    QObject::connect(s, &QSslSocket::encrypted, ex, [ex] {
        ex->Progress();
        ex->SendRequest();
    });
    QObject::connect(s, &QAbstractSocket::bytesWritten, ex, [ex](qint64 n) {
        ex->Progress();
        ex->Written += n;
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(ex->Request.size()) - ex->Written);
        ex->Raise([&](HTTPSocket& o) {
            if (o.OnSendProgress)
                o.OnSendProgress(ex->Written, left);
        });
    });
    QObject::connect(s, &QIODevice::readyRead, ex, [ex] {
        ex->Progress();
        ex->ReadAvailable();
    });
    QObject::connect(s, &QAbstractSocket::disconnected, ex, [ex] {
        ex->ReadAvailable();
        if (ex->Owner)
            ex->Finish();
    });
    QObject::connect(s, &QAbstractSocket::errorOccurred, ex, [ex](QAbstractSocket::SocketError e) {
        // The server closing the connection ends every HTTP/1.0 answer; "disconnected" follows.
        if (e == QAbstractSocket::RemoteHostClosedError) {
            ex->CloseNotify = ex->CloseNotify || isCloseNotify(*ex->Socket, e);
            return;
        }
        ex->Fail(mapSocketError(e, ex->Connected));
    });
    ex->Progress();
    connectSocket(*s, *address, Secure);
}

std::string HTTPSocket::Post(const std::string& url, int32_t seconds)
{
    abandon();
    const auto address = ParseHTTPAddress(url, DefaultPort);
    if (!address || (Secure && !QSslSocket::supportsSsl()))
        return {};
    const std::string request = requestText("POST", *address);

    // Declared before the socket, so that it lets the connection go after the socket's abort.
    ResetWatch watch;
    bool closeNotify = false;
    QSslSocket socket;
    if (Secure)
        configureTLS(socket, ExtraCACertificates);
    // The TLS layer's report is seen only as it is raised: the TCP layer's end overwrites it.
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket,
        [&](QAbstractSocket::SocketError e) { closeNotify = closeNotify || isCloseNotify(socket, e); });
    HTTPResponseReader reader(MaximumContentBytes);
    const int64_t stallMs = int64_t{std::max(seconds, 0)} * 1000;
    const int64_t totalMs = int64_t{std::max(TotalSeconds, 0)} * 1000;
    QElapsedTimer total, stall;
    total.start();
    stall.start();
    connectSocket(socket, *address, Secure);

    bool sent = false;
    bool watching = false;
    bool closed = false;
    auto lastState = socket.state();
    bool lastEncrypted = false;
    for (;;) {
        yieldPoint();
        bool progress = false;
        if (socket.bytesAvailable() > 0) {
            const QByteArray data = socket.readAll();
            reader.Feed(std::string_view(data.constData(), static_cast<size_t>(data.size())));
            progress = true;
            if (reader.TooLarge())
                break;
        }
        const auto state = socket.state();
        if (state == QAbstractSocket::ConnectedState && !watching) {
            watch.Watch(socket.socketDescriptor());
            watching = true;
        }
        if (state != lastState || socket.isEncrypted() != lastEncrypted)
            progress = true;
        lastState = state;
        lastEncrypted = socket.isEncrypted();
        if (progress)
            stall.restart();
        if (state == QAbstractSocket::UnconnectedState) {
            closed = true;
            break;
        }
        if ((stallMs > 0 && stall.elapsed() >= stallMs) || (totalMs > 0 && total.elapsed() >= totalMs))
            break;

        int64_t waitMs = 100;
        if (stallMs > 0)
            waitMs = std::min<int64_t>(waitMs, stallMs - stall.elapsed());
        if (totalMs > 0)
            waitMs = std::min<int64_t>(waitMs, totalMs - total.elapsed());
        const int slice = static_cast<int>(std::max<int64_t>(waitMs, 1));

        const bool ready = state == QAbstractSocket::ConnectedState && (!Secure || socket.isEncrypted());
        if (ready && !sent) {
            socket.write(request.data(), static_cast<qint64>(request.size()));
            sent = true;
        }
        if (state != QAbstractSocket::ConnectedState)
            socket.waitForConnected(slice);
        else if (Secure && !socket.isEncrypted())
            socket.waitForEncrypted(slice);
        else if (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(slice))
            stall.restart();
        else
            socket.waitForReadyRead(slice);
    }
    if (socket.bytesAvailable() > 0) {
        const QByteArray data = socket.readAll();
        reader.Feed(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    }
    reader.Close();
    // A body short of its announced length is no answer, however it stopped (a close, a reset, a
    // stall or the total limit): the asynchronous request fails it too. Only the size limit cuts
    // a body on purpose. A body without a length is no answer when its connection broke or was
    // reset before the TLS close_notify; a time-out returns what came of it.
    const bool cutShort = reader.CutShort() && !reader.TooLarge();
    const bool broken = cutShort
        || (closed && !reader.LengthAnnounced()
            && (socket.error() != QAbstractSocket::RemoteHostClosedError || (watch.PeerReset() && !closeNotify)));
    socket.abort();
    return reader.HeadDone() && !broken ? reader.Body() : std::string();
}

} // namespace platform
