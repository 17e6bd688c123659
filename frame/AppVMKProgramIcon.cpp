// The application object's scaled icon: apart from AppVMK.cpp because scaling needs the desktop's
// pictures, which the windowless modules of the frame do not link.

#include "frame/AppVMK.h"

#include "platform/desktop/Picture.h"

std::shared_ptr<platform::Picture> AppVMK::ReturnProgramIcon(int width, int height) const
{
    // Read through the global accessor, as the pages expect of this operation.
    const auto& icon = App().ProgramIcon;
    return icon ? icon->Scaled(width, height) : nullptr;
}
