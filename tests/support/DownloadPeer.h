#pragma once
// The Python download server of the update tests (tests/peers/download_peer.py) serving the files
// of a temporary folder, and an Ed25519 key pair made by openssl that signs those files as the
// maker signs installers.

#include "tests/support/EventLoop.h"
#include "tests/support/Python.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace corvane::test {

class DownloadPeer {
public:
    /// A plain HTTP peer.
    DownloadPeer();
    /// A TLS peer with the given certificate and key files (PEM).
    DownloadPeer(const std::string& certificate, const std::string& key);

    /// The folder whose files the peer serves under /files/ and /slow/.
    std::string Root() const { return mRoot.path().toStdString(); }
    /// "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(const std::string& path) const;
    /// The paths asked for so far, in order (query included).
    std::vector<std::string> Paths();
    /// Runs the event loop until the peer has ended `count` answers to `path` (query included):
    /// sent all of each, or given up as the client went away, and closed its connection.
    bool WaitForEnded(const std::string& path, size_t count = 1, int ms = kHangLimitMs);
    /// Lets one answer that holds at `gate` ("hold=<gate>") go on, now or when it comes there.
    void Release(const std::string& gate);

private:
    void collect();

    QTemporaryDir mRoot;
    bool mSecure = false;
    PythonPeer mPeer;
    std::vector<std::string> mPaths;
    std::vector<std::string> mEnded;
};

class UpdateSigner {
public:
    /// Makes a new key pair.
    UpdateSigner();
    /// Base64 of the 32 raw bytes of the public key, as the settings name the signer.
    const std::string& PublicKey() const { return mPublicKey; }
    /// Writes `file`.sig: base64 of the detached signature of the file's bytes.
    void Sign(const std::string& file) const;

private:
    QTemporaryDir mDir;
    std::string mPublicKey;
};

} // namespace corvane::test
