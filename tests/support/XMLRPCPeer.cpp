/*
 * Turns what a scripted Python peer reports about its traffic into data that tests can query. Each
 * query first moves newly reported records into lists that only grow, so results and counts cover
 * the peer's whole life. The waiting methods repeat such a query from Qt's event loop until a
 * total is reached or time runs out. The certificate class makes the files the TLS constructor
 * takes, and the free functions pick fields out of recorded objects.
 */
#include "tests/support/XMLRPCPeer.h"

#include "tests/support/Fixtures.h"

#include "platform/Numbers.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::test {

namespace {

std::string script() { return SourceDir() + "/tests/peers/xmlrpc_peer.py"; }

// Whatever is not a string, boolean or number goes through toArray(), so an array becomes compact
// JSON, while an object or null comes out as "[]".
std::string text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().toStdString();
    if (v.isBool())
        return v.toBool() ? "True" : "False";
    if (v.isDouble())
        return platform::Str(v.toDouble());
    return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

XMLRPCPeer::XMLRPCPeer() : mPeer(script()) {}

XMLRPCPeer::XMLRPCPeer(const std::string& certificate, const std::string& key)
    : mSecure(true), mPeer(script(), {"--tls", certificate, key})
{
}

std::string XMLRPCPeer::Url(const std::string& path) const { return mPeer.Url(mSecure, path); }

void XMLRPCPeer::collect()
{
    // Records are appended without a check for duplicates, so this relies on Records() handing
    // over each one once. Other kinds are dropped.
    for (auto& [kind, record] : mPeer.Records()) {
        if (kind == "REQUEST")
            mRequests.push_back(std::move(record));
        else if (kind == "CALL")
            mCalls.push_back(std::move(record));
        else if (kind == "ENDED")
            mEnded.push_back(record.value(QStringLiteral("path")).toString().toStdString());
    }
}

std::vector<QJsonObject> XMLRPCPeer::Requests()
{
    collect();
    return mRequests;
}

std::vector<QJsonObject> XMLRPCPeer::Calls()
{
    collect();
    return mCalls;
}

std::vector<std::string> XMLRPCPeer::Methods()
{
    std::vector<std::string> out;
    for (const auto& c : Calls())
        out.push_back(c.value(QStringLiteral("method")).toString().toStdString());
    return out;
}

bool XMLRPCPeer::WaitForRequests(size_t count, int ms)
{
    // The count is a total: after two requests, waiting for one more takes a count of 3.
    return QTest::qWaitFor([&] { return Requests().size() >= count; }, ms);
}

bool XMLRPCPeer::WaitForCalls(size_t count, int ms)
{
    return QTest::qWaitFor([&] { return Calls().size() >= count; }, ms);
}

bool XMLRPCPeer::WaitForEnded(const std::string& path, size_t count, int ms)
{
    // Repeats of the same path are counted, and the match is exact.
    return QTest::qWaitFor(
        [&] {
            collect();
            return static_cast<size_t>(std::count(mEnded.begin(), mEnded.end(), path)) >= count;
        },
        ms);
}

void XMLRPCPeer::Release(const std::string& gate) { mPeer.Tell("RELEASE " + gate); }

// The files live in mDir, which is deleted with this object, so it must outlive any use of the
// paths.
TestCertificate::TestCertificate(const std::string& subjectAltName)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Corvane test peer"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + QString::fromStdString(subjectAltName), QStringLiteral("-keyout"),
                   QString::fromStdString(KeyFile()), QStringLiteral("-out"),
                   QString::fromStdString(CertificateFile())});
    // Also true when openssl could not be started. The failure is recorded without throwing, so
    // the constructor still completes and the files may be missing.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
}

std::string TestCertificate::CertificateFile() const { return mDir.filePath(QStringLiteral("cert.pem")).toStdString(); }
std::string TestCertificate::KeyFile() const { return mDir.filePath(QStringLiteral("key.pem")).toStdString(); }

std::vector<std::string> ParamTypes(const QJsonObject& call)
{
    std::vector<std::string> out;
    for (const auto& p : call.value(QStringLiteral("params")).toArray())
        out.push_back(p.toArray().at(0).toString().toStdString());
    return out;
}

std::vector<std::string> ParamTexts(const QJsonObject& call)
{
    std::vector<std::string> out;
    for (const auto& p : call.value(QStringLiteral("params")).toArray())
        out.push_back(text(p.toArray().at(1)));
    return out;
}

std::string HeaderValue(const QJsonObject& request, const std::string& name)
{
    // The comparison is case-sensitive, and a header with an empty value gives the same result as
    // a missing one.
    for (const auto& h : request.value(QStringLiteral("headers")).toArray())
        if (h.toArray().at(0).toString().toStdString() == name)
            return h.toArray().at(1).toString().toStdString();
    return {};
}

} // namespace corvane::test
