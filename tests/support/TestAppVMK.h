#pragma once
// The kit's application object for tests of pages: like TestApplication its executable lies in a
// fresh application folder, and it records what the pages ask of it (OpenMainWindow, quitting,
// unhandled exceptions) instead of opening the program's own pages.

#include "frame/AppVMK.h"

#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace corvane::test {

class TestAppVMK : public AppVMK {
public:
    /// `withPictures`: copy the repository's resources/ into the Resources folder.
    explicit TestAppVMK(bool withPictures = false);

    /// Times OpenMainWindow was called.
    int OpenMainWindowCount = 0;
    /// Runs at each OpenMainWindow after it was counted (a test pushes its stand-in main page).
    std::function<void()> WhenOpenMainWindow;

    std::vector<std::string> UnhandledMessages;
    int CancelCloseCount = 0;
    int CloseCount = 0;

    bool Event_UnhandledException(platform::RuntimeException& error) override;
    bool Event_CancelClose() override;
    void Event_Close() override;

protected:
    void Event_OpenMainWindow() override;

private:
    QTemporaryDir mDir;
};

} // namespace corvane::test
