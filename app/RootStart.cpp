/*
 * Decides whether the system's root may start the program, by walking an ordered list of folder
 * checks and turning the first foreign item found into a one-line refusal. Each check works out
 * its path only when it runs, so a later location is not even asked for once an earlier one has
 * failed. An empty result means the start may go on.
 */
#include "app/RootStart.h"

#include "app/App.h"
#include "platform/RootsOwn.h"
#include "platform/SpecialFolder.h"

#include <functional>
#include <vector>

namespace RootStart {

std::optional<std::string> Refusal(const std::string& programName)
{
    using platform::PathEnd;
    if (!platform::IsSystemRoot())
        return std::nullopt;
    namespace SpecialFolder = platform::SpecialFolder;
    const std::string home = SpecialFolder::Home().NativePath();
    // In order: the desktop is asked for only once the file that names it has passed.
    const std::vector<std::function<std::optional<platform::ForeignItem>()>> checks = {
        [&] { return platform::ForeignItemOnTheWayTo(home, PathEnd::Folder); },
        [] { return platform::ForeignItemOnTheWayTo(SpecialFolder::Cache().NativePath(), PathEnd::Folder); },
        [] { return platform::ForeignItemOnTheWayTo(SpecialFolder::Preferences().NativePath(), PathEnd::Folder); },
#if !defined(__APPLE__)
        [] {
            const std::string names = SpecialFolder::Preferences().Child("user-dirs.dirs").NativePath();
            return platform::ForeignItemOnTheWayTo(names, PathEnd::File);
        },
#endif
        [] { return platform::ForeignItemOnTheWayTo(SpecialFolder::DesktopLocation().NativePath(), PathEnd::Folder); },
        [] { return platform::ForeignItemOnTheWayTo(SpecialFolder::ApplicationData().NativePath(), PathEnd::Folder); },
        [&] {
            // A programName of "Demo" gives the folder "Demo 10.2 Release 1", so a new
            // kVersionNumber moves this check to another folder.
            const std::string own
                = SpecialFolder::ApplicationData().Child(programName + " " + App::kVersionNumber).NativePath();
            // The way to the folder comes first; its contents are searched only when that has
            // passed.
            if (auto foreign = platform::ForeignItemOnTheWayTo(own, PathEnd::Folder))
                return foreign;
            return platform::ForeignItemBelow(own);
        },
    };
    // Stops at the first finding, which keeps the order above meaningful.
    for (const auto& check : checks) {
        if (const auto foreign = check())
            return programName + " will not run as root where another user can change its folders: \"" + foreign->Path
                + "\" is " + foreign->Why + ". Start " + programName + " as the owner of the home folder \"" + home
                + "\" instead.";
    }
    return std::nullopt;
}

} // namespace RootStart
