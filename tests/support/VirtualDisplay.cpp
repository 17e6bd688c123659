/*
 * Runs a private X server and inspects its windows through command-line tools. The constructor
 * starts the server and derives the display name from the number it prints; an empty name means
 * that it is not usable. Every query starts a fresh xwininfo process against that display, so each
 * answer is a new snapshot, and the title lookups are built on the same window list. Closing goes
 * through a Python script instead.
 */
#include "tests/support/VirtualDisplay.h"

#include "tests/support/EventLoop.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Python.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace corvane::test {

namespace {

constexpr int kWaitMs = kHangLimitMs;

QStringList qargs(const std::vector<std::string>& args)
{
    QStringList out;
    for (const auto& a : args)
        out << QString::fromStdString(a);
    return out;
}

} // namespace

VirtualDisplay::VirtualDisplay() : mServer(std::make_unique<QProcess>())
{
    // A private /tmp for the server alone (a mount namespace of its own); -displayfd makes it take
    // the first display number whose abstract socket is free and print it once it listens.
    mServer->setProgram(QStringLiteral("unshare"));
    // Both unshare and the shell's exec replace the running program rather than start a child, so
    // QProcess holds the server's own process and terminate() reaches it. If the mount fails, &&
    // keeps the server from starting at all.
    mServer->setArguments({QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount -t tmpfs tmpfs /tmp && exec Xvfb -displayfd 1 -nolisten tcp "
                                          "-screen 0 1280x1024x24")});
    mServer->start();
    if (!mServer->waitForStarted(kWaitMs)) {
        mError = "cannot run unshare and Xvfb (tools/bootstrap installs xvfb)";
        return;
    }
    const QDeadlineTimer deadline(kWaitMs);
    // Waits for a whole line, since a number could arrive in pieces. The loop also ends when the
    // server exits or the time is up, and the empty line read then fails the number check below.
    while (!mServer->canReadLine() && mServer->state() == QProcess::Running && !deadline.hasExpired())
        mServer->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QString number = QString::fromLatin1(mServer->readLine()).trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (!ok) {
        mError = "Xvfb did not start: " + mServer->readAllStandardError().toStdString();
        return;
    }
    // Set last, as Started() goes by it: the output "1" becomes ":1".
    mName = ":" + number.toStdString();
}

VirtualDisplay::~VirtualDisplay()
{
    if (mServer->state() != QProcess::NotRunning) {
        mServer->terminate();
        // The server gets a chance to shut down by itself and is killed only when it does not end
        // in time.
        if (!mServer->waitForFinished(kWaitMs)) {
            mServer->kill();
            mServer->waitForFinished(kWaitMs);
        }
    }
}

// Gives the program's standard output, or an empty string when it could not start, ran too long,
// crashed or returned a non-zero code; callers cannot tell these from empty output.
std::string VirtualDisplay::run(const std::string& program, const std::vector<std::string>& args) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(mName));
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(program), qargs(args));
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().toStdString();
}

std::vector<VirtualDisplay::TopWindow> VirtualDisplay::Windows() const
{
    std::vector<TopWindow> windows;
    // Lines such as:     0x200007 "Corvane": ("Corvane" "Corvane")  356x117+0+0  +0+0
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) (?:\"(.*)\"|\\(has no name\\)):"));
    const QString tree = QString::fromStdString(run("xwininfo", {"-root", "-children"}));
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        // The sample line gives the id 0x200007 and the title Corvane. A window without a name
        // matches the other branch and gets an empty title, while heading lines do not start with
        // blanks and an id and are skipped.
        const auto match = child.match(line);
        if (!match.hasMatch())
            continue;
        TopWindow window{match.captured(1).toStdString(), match.captured(2).toStdString(), false};
        // A second query per window, because the child list does not tell whether one is mapped. A
        // window that vanished in between yields empty output and counts as not viewable.
        window.Viewable = run("xwininfo", {"-id", window.Id}).find("Map State: IsViewable") != std::string::npos;
        windows.push_back(std::move(window));
    }
    return windows;
}

std::vector<std::string> VirtualDisplay::ViewableTitles() const
{
    std::vector<std::string> titles;
    for (const auto& window : Windows()) {
        if (window.Viewable)
            titles.push_back(window.Title);
    }
    return titles;
}

std::string VirtualDisplay::ViewableWindow(const std::string& title) const
{
    for (const auto& window : Windows()) {
        if (window.Viewable && window.Title == title)
            return window.Id;
    }
    return {};
}

bool VirtualDisplay::Close(const std::string& id) const
{
    // The script runs outside this class's run(), so it gets the display name as an argument. A
    // failure is reported to the test and also returned.
    const auto r = RunPythonScript(SourceDir() + "/tests/support/close_x11_window.py", {mName, id});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    return r.ExitCode == 0;
}

} // namespace corvane::test
