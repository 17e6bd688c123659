#pragma once
// Stub command-line tools for a test: a temporary folder put first on PATH for the lifetime of the
// object (PATH is restored afterwards), where tests write small shell scripts named like the tools
// the program runs (sw_vers, killall, xdg-open).

#include <QTemporaryDir>

#include <optional>
#include <string>

namespace corvane::test {

class StubTools {
public:
    /// With `only`, PATH holds the stub folder alone, so no tool of the system is found.
    explicit StubTools(bool only = false);
    ~StubTools();
    StubTools(const StubTools&) = delete;
    StubTools& operator=(const StubTools&) = delete;

    /// Writes an executable "#!/bin/sh" script `name` with `body` (replacing an earlier one).
    void Add(const std::string& name, const std::string& body);
    void Remove(const std::string& name);
    std::string Folder() const;

private:
    QTemporaryDir mDir;
    std::optional<std::string> mSavedPath;
};

} // namespace corvane::test
