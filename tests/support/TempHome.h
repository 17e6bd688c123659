#pragma once
// Points HOME and the XDG folders at a fresh temporary folder for the lifetime of the object, so
// that every special folder of the program lands there. Restores the old values afterwards.

#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace corvane::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    /// The temporary home folder.
    std::string Path() const;
    /// A path below the home folder.
    std::string Sub(const std::string& relative) const;

private:
    QTemporaryDir mDir;
    std::map<std::string, std::optional<std::string>> mSaved;
};

/// Sets HOME and XDG_* for the whole test process to one temporary folder (called by the test mains).
void InstallProcessHome();

} // namespace corvane::test
