#pragma once
// The program's name, its per-version data folder and the dotted version comparison.

#include "platform/FolderItem.h"

#include <string>
#include <string_view>

class AppVMK;
namespace platform {
class Application;
}

namespace AppHelper {

/// The executable file's name, unchanged (an extension stays in it).
std::string Name(const platform::Application& app);
/// The program's name, a blank and `VersionNumber`, in the user's application-data folder; made
/// when missing (the outcome is not checked) and looked up afresh on every call.
platform::FolderItem ApplicationData(const AppVMK& app);
/// version1 <= version2, part by part as numbers; missing trailing parts count as 0.
bool IsVersion1LessThanOrEqual(std::string_view version1, std::string_view version2);

} // namespace AppHelper
