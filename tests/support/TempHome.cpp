/*
 * Moves the process's idea of home and its XDG folders into a temporary folder through environment
 * variables. One helper sets them all, both for the object that later restores the old values and
 * for the process-wide home that stays until exit. A TempHome made after the process-wide one
 * therefore falls back to that one, not to the user's real home.
 */
#include "tests/support/TempHome.h"

#include <QDir>

#include <cstdlib>

namespace corvane::test {

namespace {

// Each variable that pointAt sets must be listed here, or its temporary value would outlive the
// TempHome.
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR",
                                  "XDG_DESKTOP_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"};

void pointAt(const QString& home)
{
    const QByteArray h = home.toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    setenv("XDG_STATE_HOME", (h + "/.local/state").constData(), 1);
    setenv("XDG_MUSIC_DIR", (h + "/Music").constData(), 1);
    setenv("XDG_DESKTOP_DIR", (h + "/Desktop").constData(), 1);
    // Only the data, config and runtime folders are created; the cache, state, music and desktop
    // paths are merely named.
    QDir(home).mkpath(QStringLiteral(".local/share"));
    QDir(home).mkpath(QStringLiteral(".config"));
    // A runtime folder must exist with mode 0700, or Qt complains on every start.
    const QByteArray runtime = h + "/.runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
}

} // namespace

TempHome::TempHome()
{
    for (const char* name : kVariables) {
        const char* v = std::getenv(name);
        // Must be read before pointAt overwrites it; nullopt marks a variable that was unset.
        mSaved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    pointAt(mDir.path());
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : mSaved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string TempHome::Path() const { return mDir.path().toStdString(); }

std::string TempHome::Sub(const std::string& relative) const { return Path() + "/" + relative; }

void InstallProcessHome()
{
    // Lives until the process ends; removed by QTemporaryDir's destructor at exit.
    static QTemporaryDir dir;
    pointAt(dir.path());
}

} // namespace corvane::test
