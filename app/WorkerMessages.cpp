/*
 * Composes texts about the iTunes version and failures from settings and the application's
 * constants; nothing is logged or shown here.
 */
#include "app/WorkerMessages.h"

#include "app/App.h"
#include "frame/LogToFileAndWindow.h"
#include "frame/Settings.h"

#include <string_view>

namespace WorkerMessages {

namespace {

std::string withoutScheme(const std::string& url)
{
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (url.starts_with(scheme))
            return url.substr(scheme.size());
    }
    return url;
}

} // namespace

std::string VersionLogLine(const std::string& version)
{
    // OneLine keeps a version text containing line breaks from splitting the log entry.
    return "Version Information  iTunes: " + LogToFileAndWindow::OneLine(version) + " Expected: " + App::kiTunesVersion;
}

std::string VersionRefusal(const std::string& version)
{
    return std::string("This program is designed to only work with version ") + App::kiTunesVersion + " of iTunes.\n"
           + "You are using version " + version + " of iTunes.\n" + "Please visit "
           + withoutScheme(Settings::Current().SupportPageUrl) + " to download a compatible version.";
}

// Needs App::Event_OpenBefore to have run, since that assigns CompanyEmail.
std::string Contact(const std::string& what) { return what + "  Please try again or contact " + App().CompanyEmail; }

} // namespace WorkerMessages
