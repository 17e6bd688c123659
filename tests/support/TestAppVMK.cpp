/*
 * Counts and stores the events that reach the application object, so that a test can check them
 * afterwards, and lets a test hook take the place of opening the main window.
 */
#include "tests/support/TestAppVMK.h"

#include "tests/support/TestApplication.h"

namespace corvane::test {

TestAppVMK::TestAppVMK(bool withPictures)
{
    // Done in the body because the folder member does not exist yet while the base class is being
    // built.
    SetExecutableFile(platform::FolderItem(MakeApplicationFolder(mDir, withPictures)));
}

bool TestAppVMK::Event_UnhandledException(platform::RuntimeException& error)
{
    UnhandledMessages.push_back(error.Message);
    return true;
}

bool TestAppVMK::Event_CancelClose()
{
    ++CancelCloseCount;
    return false;
}

void TestAppVMK::Event_Close() { ++CloseCount; }

void TestAppVMK::Event_OpenMainWindow()
{
    ++OpenMainWindowCount;
    if (WhenOpenMainWindow)
        WhenOpenMainWindow();
}

} // namespace corvane::test
