#include "frame/AppHelper.h"

#include "frame/AppVMK.h"
#include "frame/FolderItemHelper.h"
#include "platform/ByteString.h"
#include "platform/Numbers.h"
#include "platform/SpecialFolder.h"
#include "platform/Yield.h"

#include <algorithm>

namespace AppHelper {

std::string Name(const platform::Application& app)
{
    return FolderItemHelper::NameWithoutExtension(app.ExecutableFile());
}

platform::FolderItem ApplicationData(const AppVMK& app)
{
    // A fresh account may not have its application-data folder yet either.
    platform::FolderItem folder = platform::SpecialFolder::ApplicationData().Child(Name(app) + " " + app.VersionNumber);
    platform::CreateFolderAndParents(folder);
    return folder;
}

bool IsVersion1LessThanOrEqual(std::string_view version1, std::string_view version2)
{
    auto a = platform::Split(version1, ".");
    auto b = platform::Split(version2, ".");
    const size_t n = std::max(a.size(), b.size());
    a.resize(n, "0");
    b.resize(n, "0");
    for (size_t i = 0; i < n; ++i) {
        // The leading decimal number of each part; a part without one counts as 0.
        const double x = platform::Val(a[i]);
        const double y = platform::Val(b[i]);
        platform::yieldPoint();
        if (x < y)
            return true;
        if (y < x)
            return false;
    }
    return true;
}

} // namespace AppHelper
