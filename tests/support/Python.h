#pragma once
// Python 3 (standard library only) as the independent tool and peer of the tests.

#include <QProcess>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

struct ProcessResult {
    int ExitCode = -1;
    std::string Stdout;
    std::string Stderr;
};

/// The interpreter that "python3" on the PATH stands for (behind any version manager's shim).
std::string PythonInterpreter();

/// Runs `python3 -c code args...` or `python3 script args...` and waits (at most 120 s).
ProcessResult RunPythonCode(const std::string& code, const std::vector<std::string>& args = {},
                            const std::string& stdinData = {});
ProcessResult RunPythonScript(const std::string& script, const std::vector<std::string>& args = {});

/// A Python server started for a test. It must print "PORT <n>" as its first line on stdout once
/// it listens; it is killed when the object goes away.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args = {});
    ~PythonPeer();
    int Port() const { return mPort; }
    /// Lines that the peer printed after its PORT line so far.
    std::string Output();

private:
    std::unique_ptr<QProcess> mProcess;
    int mPort = 0;
};

} // namespace corvane::test
