// Entry point of the tests that need widgets: a private home, a widget application, then
// GoogleTest. Built with CORVANE_PROCESS_BOX for the tests that start, look for or end processes by
// name.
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
#endif
    corvane::test::InstallProcessHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return corvane::test::FailOnForbiddenSkips(RUN_ALL_TESTS());
}
