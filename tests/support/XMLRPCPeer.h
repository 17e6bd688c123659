#pragma once
// The Python stand-in for the maker's XML-RPC server (tests/peers/xmlrpc_peer.py), with what it
// recorded: every request it received, every XML-RPC call it read and every answer it ended.

#include "tests/support/EventLoop.h"
#include "tests/support/Python.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace corvane::test {

class XMLRPCPeer {
public:
    /// A plain HTTP peer.
    XMLRPCPeer();
    /// A TLS peer with the given certificate and key files (PEM).
    XMLRPCPeer(const std::string& certificate, const std::string& key);

    int Port() const { return mPeer.Port(); }
    /// "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(const std::string& path) const;

    /// Every request so far: {"requestline", "path", "headers": [[name, value]...], "body"}.
    std::vector<QJsonObject> Requests();
    /// Every XML-RPC call so far: {"path", "method", "params": [[type, value]...]}.
    std::vector<QJsonObject> Calls();
    /// The methods of the calls so far, in order.
    std::vector<std::string> Methods();
    /// Runs the event loop until `count` requests have arrived (false after `ms`).
    bool WaitForRequests(size_t count, int ms = kHangLimitMs);
    bool WaitForCalls(size_t count, int ms = kHangLimitMs);
    /// Runs the event loop until the peer has ended `count` answers to `path` (query included):
    /// sent all of each, or given up as the client went away, and closed its connection.
    bool WaitForEnded(const std::string& path, size_t count = 1, int ms = kHangLimitMs);
    /// Lets one answer that holds at `gate` ("hold=<gate>") go on, now or when it comes there.
    void Release(const std::string& gate);

private:
    void collect();

    bool mSecure = false;
    PythonPeer mPeer;
    std::vector<QJsonObject> mRequests;
    std::vector<QJsonObject> mCalls;
    std::vector<std::string> mEnded;
};

/// A self-signed certificate and its key, made with openssl in a temporary folder.
class TestCertificate {
public:
    /// `subjectAltName` as openssl takes it ("IP:127.0.0.1", "DNS:other.example").
    explicit TestCertificate(const std::string& subjectAltName = "IP:127.0.0.1");
    std::string CertificateFile() const;
    std::string KeyFile() const;

private:
    QTemporaryDir mDir;
};

/// The type names of a recorded call's parameters, in order.
std::vector<std::string> ParamTypes(const QJsonObject& call);
/// The values of a recorded call's parameters as text (numbers in Python's form).
std::vector<std::string> ParamTexts(const QJsonObject& call);
/// The value of a recorded request's header (first of that exact name; "" when missing).
std::string HeaderValue(const QJsonObject& request, const std::string& name);

} // namespace corvane::test
