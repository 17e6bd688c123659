/*
 * Runs the Python peer and steers it through the URL alone: the path itself says how an answer
 * ends, how much it sends and what length it announces. Paths and Body then tell a test what was
 * asked for and what should have arrived.
 */
#include "tests/support/CuttingPeer.h"

#include "tests/support/Fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace corvane::test {

namespace {

std::string script() { return SourceDir() + "/tests/peers/cutting_peer.py"; }

// The same text as the peer's, so that a test can tell what should have arrived.
const std::string kResponse = "<?xml version='1.0'?>\n<methodResponse><params><param><value><string>whole</string>"
                              "</value></param></params></methodResponse>\n";

} // namespace

CuttingPeer::CuttingPeer() : mPeer(script()) {}

CuttingPeer::CuttingPeer(const std::string& certificate, const std::string& key)
    : mSecure(true), mPeer(script(), {"--tls", certificate, key})
{
}

std::string CuttingPeer::Path(const std::string& end, int sent, int announced, const std::string& tail)
{
    // ("reset", 10, 200, "a.bin") gives "/reset/10/200/a.bin"; with -1 announced and no tail it is
    // "/reset/10/-".
    return "/" + end + "/" + std::to_string(sent) + "/" + (announced < 0 ? "-" : std::to_string(announced)) +
           (tail.empty() ? "" : "/" + tail);
}

std::string CuttingPeer::Url(const std::string& path) const { return mPeer.Url(mSecure, path); }

std::vector<std::string> CuttingPeer::Paths()
{
    // mPaths grows over the calls, which counts on Records() yielding each record once.
    for (const auto& [kind, record] : mPeer.Records()) {
        if (kind == "REQUEST")
            mPaths.push_back(record.value(QStringLiteral("path")).toString().toStdString());
    }
    return mPaths;
}

std::string CuttingPeer::Body(int sent)
{
    std::string body = kResponse;
    // Lengths beyond the response are filled with spaces, which XML allows after the root element.
    if (static_cast<int>(body.size()) < sent)
        body.append(static_cast<size_t>(sent) - body.size(), ' ');
    return body.substr(0, static_cast<size_t>(std::max(sent, 0)));
}

} // namespace corvane::test
