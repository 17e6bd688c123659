/*
 * Runs Python for tests in two forms: to the end, with the exit code and output collected, or as a
 * peer that stays alive beside the test. Both use the interpreter found once per process. A peer
 * has to print "PORT " and a number as its first line; after that, lines go to it through Tell and
 * come back through Output or Records. All waiting is done by blocking calls with time limits.
 */
#include "tests/support/Python.h"

#include "tests/support/EventLoop.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvane::test {

namespace {

QStringList toList(const std::vector<std::string>& args)
{
    QStringList out;
    for (const auto& a : args)
        out << QString::fromStdString(a);
    return out;
}

// The interpreter that "python3" stands for, asked once: a version manager's shim in front of it
// costs about a second per start, which every test that makes a file or a peer would pay again.
const QString& interpreter()
{
    // A static local is set on the first call only. If the question fails or names no executable
    // file, plain "python3" is used and looked up on the PATH.
    static const QString program = [] {
        const QString fallback = QStringLiteral("python3");
        QProcess p;
        p.start(fallback, {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.write(sys.executable)")});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fallback;
        const QString found = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return !found.isEmpty() && QFileInfo(found).isExecutable() ? found : fallback;
    }();
    return program;
}

ProcessResult run(const QStringList& args, const std::string& stdinData)
{
    QProcess p;
    p.start(interpreter(), args);
    ProcessResult r;
    // A program that never started gives back the result's default values.
    if (!p.waitForStarted(kHangLimitMs))
        return r;
    if (!stdinData.empty())
        p.write(stdinData.data(), static_cast<qint64>(stdinData.size()));
    // Closed even when nothing was written, so that a script reading its stdin to the end does not
    // wait forever.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash or the kill after the time limit gives -1, as there is no meaningful exit code then.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Stdout = p.readAllStandardOutput().toStdString();
    r.Stderr = p.readAllStandardError().toStdString();
    return r;
}

} // namespace

std::string PythonInterpreter() { return interpreter().toStdString(); }

ProcessResult RunPythonCode(const std::string& code, const std::vector<std::string>& args, const std::string& stdinData)
{
    return run(QStringList{QStringLiteral("-c"), QString::fromStdString(code)} + toList(args), stdinData);
}

ProcessResult RunPythonScript(const std::string& script, const std::vector<std::string>& args)
{
    return run(QStringList{QString::fromStdString(script)} + toList(args), {});
}

PythonPeer::PythonPeer(const std::string& script, const std::vector<std::string>& args)
    : mProcess(std::make_unique<QProcess>())
{
    mProcess->setProcessChannelMode(QProcess::SeparateChannels);
    // -B: what a peer imports from its own folder leaves no byte-code cache among the sources.
    mProcess->start(interpreter(), QStringList{QStringLiteral("-u"), QStringLiteral("-B"), QString::fromStdString(script)}
                                       + toList(args));
    if (!mProcess->waitForStarted(kHangLimitMs)) {
        ADD_FAILURE() << "peer did not start: " << script;
        return;
    }
    // Output may arrive in pieces, so this waits until a whole line is there; the limit applies to
    // each wait, not to their sum.
    while (!mProcess->canReadLine()) {
        if (!mProcess->waitForReadyRead(kHangLimitMs)) {
            ADD_FAILURE() << "peer printed no PORT line: " << script << " "
                          << mProcess->readAllStandardError().toStdString();
            return;
        }
    }
    const QByteArray line = mProcess->readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        ADD_FAILURE() << "unexpected first line from peer: " << line.toStdString();
        return;
    }
    // "PORT 8123" gives 8123, the text after the five characters of the prefix; text that is no
    // number gives 0.
    mPort = line.mid(5).toInt();
}

PythonPeer::~PythonPeer()
{
    if (mProcess->state() != QProcess::NotRunning) {
        mProcess->kill();
        mProcess->waitForFinished(5000);
    }
}

std::string PythonPeer::Url(bool secure, const std::string& path) const
{
    return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(mPort) + path;
}

void PythonPeer::Tell(const std::string& line)
{
    const std::string text = line + "\n";
    mProcess->write(text.data(), static_cast<qint64>(text.size()));
    mProcess->waitForBytesWritten(kHangLimitMs);
}

std::string PythonPeer::Output()
{
    // Waits at most 50 ms for news, so an empty result means only that nothing has come yet. What
    // is returned is taken from the stream, and Records will not see it again.
    mProcess->waitForReadyRead(50);
    return mProcess->readAllStandardOutput().toStdString();
}

std::vector<std::pair<std::string, QJsonObject>> PythonPeer::Records()
{
    std::vector<std::pair<std::string, QJsonObject>> records;
    // A line that has only partly arrived stays in mPending for the next call. With "GET {}\nPO"
    // one record named GET comes out and "PO" is kept.
    mPending += Output();
    size_t nl;
    while ((nl = mPending.find('\n')) != std::string::npos) {
        const std::string line = mPending.substr(0, nl);
        mPending.erase(0, nl + 1);
        const size_t space = line.find(' ');
        // Lines without a space are dropped; text after the space that is not a JSON object gives
        // an empty object.
        if (space == std::string::npos)
            continue;
        records.emplace_back(line.substr(0, space),
                             QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(space + 1))).object());
    }
    return records;
}

} // namespace corvane::test
