#include "frame/AppVMK.h"

#include "platform/ByteString.h"
#include "platform/Exceptions.h"

// Out of line so that the forward-declared members can be destroyed here.
AppVMK::AppVMK() = default;
AppVMK::~AppVMK() = default;

std::string AppVMK::DisplayCompanyUrl() const { return platform::Replace(CompanyUrl, "http://www.", ""); }

AppVMK& App()
{
    auto* app = dynamic_cast<AppVMK*>(platform::Application::Current());
    if (!app)
        throw platform::NilObjectException("There is no application object");
    return *app;
}

bool AppExists() noexcept { return dynamic_cast<AppVMK*>(platform::Application::Current()) != nullptr; }
