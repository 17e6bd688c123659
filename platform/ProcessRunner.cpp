#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// How long a tool that was killed may take to go away; SIGKILL cannot be ignored, so this only
// guards against a process stuck in the kernel.
constexpr int kReapMs = 5000;

QString locate(const std::string& program)
{
    const QString name = QString::fromStdString(program);
    if (program.empty())
        return {};
    if (program.find('/') == std::string::npos)
        return QStandardPaths::findExecutable(name);
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

int toMsecs(std::chrono::milliseconds limit)
{
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
}

} // namespace

ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit)
{
    ToolResult result;
    const QString path = locate(program);
    if (path.isEmpty())
        return result;

    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);

    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, so that a time-out also ends whatever a script started (a stub's
    // "sleep" would otherwise outlive it and keep the output pipe open).
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(std::max(toMsecs(limit), kReapMs)))
        return result;
    result.Started = true;
    const auto pid = static_cast<pid_t>(process.processId());

    if (!process.waitForFinished(toMsecs(limit)) && process.state() != QProcess::NotRunning) {
        result.TimedOut = true;
        if (pid > 0)
            ::kill(-pid, SIGKILL);
        process.kill();
        process.waitForFinished(kReapMs);
    }
    result.Output = process.readAllStandardOutput().toStdString();
    if (!result.TimedOut && process.exitStatus() == QProcess::NormalExit)
        result.ExitCode = process.exitCode();
    return result;
}

} // namespace platform
