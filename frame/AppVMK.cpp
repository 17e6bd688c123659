#include "frame/AppVMK.h"

#include "platform/ByteString.h"
#include "platform/Exceptions.h"
#include "platform/desktop/Picture.h"

// Out of line so that the forward-declared members can be destroyed here.
AppVMK::AppVMK() = default;
AppVMK::~AppVMK() = default;

std::string AppVMK::DisplayCompanyUrl() const { return platform::Replace(CompanyUrl, "http://www.", ""); }

std::shared_ptr<platform::Picture> AppVMK::ReturnProgramIcon(int width, int height) const
{
    // Read through the global accessor, as the pages expect of this operation.
    const auto& icon = App().ProgramIcon;
    return icon ? icon->Scaled(width, height) : nullptr;
}

AppVMK& App()
{
    auto* app = dynamic_cast<AppVMK*>(platform::Application::Current());
    if (!app)
        throw platform::NilObjectException("There is no application object");
    return *app;
}

bool AppExists() noexcept { return dynamic_cast<AppVMK*>(platform::Application::Current()) != nullptr; }
