#pragma once
// Python 3 (standard library only) as the independent tool and peer of the tests.

#include <QJsonObject>
#include <QProcess>

#include <memory>
#include <string>
#include <utility>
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
    /// "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string Url(bool secure, const std::string& path) const;
    /// Writes `line` and a line end to the peer's standard input.
    void Tell(const std::string& line);
    /// Lines that the peer printed after its PORT line so far.
    std::string Output();
    /// The records that the peer printed since the last call, each a line of a kind, a blank and a
    /// JSON object ("REQUEST {...}"), in order; other lines are passed over.
    std::vector<std::pair<std::string, QJsonObject>> Records();

private:
    std::unique_ptr<QProcess> mProcess;
    int mPort = 0;
    std::string mPending;
};

} // namespace corvane::test
