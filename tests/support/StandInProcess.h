#pragma once
// A real process with a chosen name: a copy of the system's `sleep` under that name (so the
// kernel's process name is exactly it), started for a test and killed when the object goes. It can
// be started ignoring SIGTERM, as a program that refuses to quit would. Only a test that runs in its
// own box (ProcessBox.h) may start one.

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace corvane::test {

class StandInProcess {
public:
    /// Starts `name` (for example "iTunes"); fails the test when it cannot.
    explicit StandInProcess(const std::string& name, bool ignoreTerm = false);
    ~StandInProcess();
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    /// True while the process has not ended (a zombie counts as ended).
    bool IsAlive() const;
    /// Waits up to `ms` for the process to end; answers whether it did.
    bool WaitForEnd(int ms);
    /// Ends it at once (SIGKILL).
    void Kill();

private:
    void start(const std::string& name, bool ignoreTerm);

    QTemporaryDir mDir;
    std::unique_ptr<QProcess> mProcess;
    qint64 mPid = 0;
};

} // namespace corvane::test
