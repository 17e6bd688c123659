// Entry point of the tests that need widgets: a private home, a widget application, then
// GoogleTest. Built with CORVANE_PROCESS_BOX for the tests that start, look for or end processes by
// name, with CORVANE_MOUNTS for the tests that mount.
#include "tests/support/Mounts.h"
#include "tests/support/ProcessBox.h"
#include "tests/support/Skips.h"
#include "tests/support/TempHome.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#if defined(CORVANE_PROCESS_BOX)
    // Before anything else: outside the box this runs the program again inside one.
    corvane::test::EnterProcessBox(argv);
#elif defined(CORVANE_MOUNTS)
    // While the process has one thread, before Qt may start others.
    corvane::test::PrepareMounts();
#endif
    corvane::test::InstallProcessHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return corvane::test::FailOnForbiddenSkips(RUN_ALL_TESTS());
}
