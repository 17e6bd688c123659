/*
 * Runs the opening steps of both workers in order and stops at the first that fails, with the
 * version checked first so that a refused library leaves iTunes and its helper as they were.
 */
#include "app/WorkerSteps.h"

#include "app/App.h"
#include "app/WorkerMessages.h"
#include "frame/LogToFileAndWindow.h"
#include "itunes/iTunesClass.h"

namespace WorkerSteps {

std::optional<std::string> PrepareiTunes(
    iTunesClass& itunes, const std::function<void(const std::string&)>& status, const std::function<void()>& pause)
{
    status("Checking iTunes Version");
    const std::string version = itunes.ApplicationVersion;
    App().Logger->Log(WorkerMessages::VersionLogLine(version));
    if (version != App::kiTunesVersion)
        return WorkerMessages::VersionRefusal(version);

    pause();
    status("Closing iTunes");
    // The short circuit leaves AbleToClose uncalled when iTunes is not running, which counts as
    // success.
    if (itunes.IsRunning() && !itunes.AbleToClose(""))
        return WorkerMessages::Contact("Cannot Close iTunes.");

    pause();
    status("Stopping iTunes Auto Run");
    if (!itunes.AbleToStopAutoRun())
        return WorkerMessages::Contact("Cannot Stop iTunes Auto Run.");
    return std::nullopt;
}

} // namespace WorkerSteps
