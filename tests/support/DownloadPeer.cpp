/*
 * Drives the Python download server and makes signatures with the openssl command. The server
 * reports requests and ended answers as records, which collect() sorts into two lists; Paths and
 * WaitForEnded both read through it. The signer keeps its private key in a temporary folder, so it
 * can sign only while it lives.
 */
#include "tests/support/DownloadPeer.h"

#include "platform/Crypto.h"

#include "tests/support/Fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::test {

namespace {

std::string script() { return SourceDir() + "/tests/peers/download_peer.py"; }

std::string runOpenssl(const QStringList& arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // A failure is recorded but does not stop the caller, which goes on with whatever output there
    // is.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput().toStdString();
}

} // namespace

// mRoot is declared before mPeer, so the folder exists when its path is handed to the script.
DownloadPeer::DownloadPeer() : mPeer(script(), {Root()}) {}

DownloadPeer::DownloadPeer(const std::string& certificate, const std::string& key)
    : mSecure(true), mPeer(script(), {Root(), "--tls", certificate, key})
{
}

std::string DownloadPeer::Url(const std::string& path) const { return mPeer.Url(mSecure, path); }

// Both kinds of record come in one stream, so each reading must keep both, or waiting for an end
// would lose requests.
void DownloadPeer::collect()
{
    for (const auto& [kind, record] : mPeer.Records()) {
        if (kind == "REQUEST")
            mPaths.push_back(record.value(QStringLiteral("path")).toString().toStdString());
        else if (kind == "ENDED")
            mEnded.push_back(record.value(QStringLiteral("path")).toString().toStdString());
    }
}

std::vector<std::string> DownloadPeer::Paths()
{
    collect();
    return mPaths;
}

bool DownloadPeer::WaitForEnded(const std::string& path, size_t count, int ms)
{
    // The count covers the peer's whole life, not just this wait: after one ended answer to
    // `path`, waiting for the next takes a count of 2.
    return QTest::qWaitFor(
        [&] {
            collect();
            return static_cast<size_t>(std::count(mEnded.begin(), mEnded.end(), path)) >= count;
        },
        ms);
}

void DownloadPeer::Release(const std::string& gate) { mPeer.Tell("RELEASE " + gate); }

UpdateSigner::UpdateSigner()
{
    const QString key = mDir.filePath(QStringLiteral("signer.pem"));
    runOpenssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                QStringLiteral("-out"), key});
    // The raw key is the last 32 bytes of the DER public key.
    const std::string der = runOpenssl({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                                        QStringLiteral("-outform"), QStringLiteral("DER")});
    // The DER form is 44 bytes, so the first 12 are skipped; shorter output is taken whole, as a
    // start past its end would throw.
    mPublicKey = platform::EncodeBase64(der.substr(der.size() >= 32 ? der.size() - 32 : 0));
}

void UpdateSigner::Sign(const std::string& file) const
{
    const std::string raw = runOpenssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                                        QStringLiteral("-inkey"), mDir.filePath(QStringLiteral("signer.pem")),
                                        QStringLiteral("-in"), QString::fromStdString(file)});
    EXPECT_EQ(raw.size(), 64u) << file;
    WriteFile(file + ".sig", platform::EncodeBase64(raw, 64) + "\n");
}

} // namespace corvane::test
