/*
 * Keeps the settings of the run in one slot. Load starts from the compiled-in defaults and lets
 * each usable key of an INI file replace one field. Current fills the slot this way on its first
 * call, unless Install has filled it already; then Current reads no file.
 */
#include "frame/Settings.h"

#include "platform/Application.h"

#include <QSettings>

#include <memory>

namespace {

std::unique_ptr<Settings>& installed()
{
    static std::unique_ptr<Settings> current;
    return current;
}

void read(const QSettings& ini, const char* key, std::string& into)
{
    const QString k = QStringLiteral("Corvane/") + QLatin1String(key);
    // Without this test a missing key would blank the default; a key present with no value does
    // set an empty text.
    if (ini.contains(k))
        into = ini.value(k).toString().toStdString();
}

void read(const QSettings& ini, const char* key, int& into)
{
    const QString k = QStringLiteral("Corvane/") + QLatin1String(key);
    bool ok = false;
    const int v = ini.value(k).toInt(&ok);
    // Text that is not a whole number, such as "30s", leaves the default in place.
    if (ini.contains(k) && ok)
        into = v;
}

// The 64-bit form lets byte limits above 2,147,483,647 be read.
void read(const QSettings& ini, const char* key, int64_t& into)
{
    const QString k = QStringLiteral("Corvane/") + QLatin1String(key);
    bool ok = false;
    const qlonglong v = ini.value(k).toLongLong(&ok);
    if (ini.contains(k) && ok)
        into = v;
}

} // namespace

Settings Settings::Load(const platform::FolderItem& iniFile)
{
    Settings s;
    if (!iniFile.Exists())
        return s;
    const QSettings ini(QString::fromStdString(iniFile.NativePath()), QSettings::IniFormat);
    read(ini, "CompanyEmail", s.CompanyEmail);
    read(ini, "CompanyUrl", s.CompanyUrl);
    read(ini, "CompanyKey", s.CompanyKey);
    read(ini, "ServerUrl", s.ServerUrl);
    read(ini, "SupportPageUrl", s.SupportPageUrl);
    read(ini, "PrefsSeed", s.PrefsSeed);
    read(ini, "PrefsKeyMultiplier", s.PrefsKeyMultiplier);
    read(ini, "PrefsKeyLengthBase", s.PrefsKeyLengthBase);
    read(ini, "PrefsKeyMinLength", s.PrefsKeyMinLength);
    read(ini, "UpdateSignerPublicKey", s.UpdateSignerPublicKey);
    read(ini, "ExtraCACertificates", s.ExtraCACertificates);
    read(ini, "RequestStallSeconds", s.RequestStallSeconds);
    read(ini, "BlockingStallSeconds", s.BlockingStallSeconds);
    read(ini, "BlockingTotalSeconds", s.BlockingTotalSeconds);
    read(ini, "UpdateCheckLimitSeconds", s.UpdateCheckLimitSeconds);
    read(ini, "ProcessWaitSeconds", s.ProcessWaitSeconds);
    read(ini, "UpdateDownloadLimitBytes", s.UpdateDownloadLimitBytes);
    return s;
}

const Settings& Settings::Current()
{
    auto& current = installed();
    if (!current) {
        Settings s;
        if (auto* app = platform::Application::Current())
            if (auto res = app->ResourcesFolder())
                s = Load(res->Child("Settings.ini"));
        // Stored even when there was no application to ask: the plain defaults then stay until
        // Install is called.
        current = std::make_unique<Settings>(std::move(s));
    }
    return *current;
}

// This destroys the old object, so a reference obtained earlier from Current must not be used
// afterwards.
void Settings::Install(Settings settings) { installed() = std::make_unique<Settings>(std::move(settings)); }
