#include "services/ui/PictureLink.h"

#include "platform/desktop/Desktop.h"
#include "platform/ui/Control.h"

namespace PictureLink {

void MouseEnter(platform::ui::Control& picture, const std::string& url)
{
    if (!url.empty())
        picture.SetMouseCursor(platform::ui::Cursor::PointingFinger);
}

void MouseExit(platform::ui::Control& picture, const std::string& url)
{
    if (!url.empty())
        picture.SetMouseCursor(platform::ui::Cursor::Standard);
}

bool MouseDown(const std::string& url)
{
    // What the browser makes of the address is not ours to report.
    if (!url.empty())
        platform::ShowURL(url);
    return false;
}

} // namespace PictureLink
