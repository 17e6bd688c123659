// Entry point of the tests that need widgets: a private home, a widget application, then GoogleTest.
#include "tests/support/TempHome.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    corvane::test::InstallProcessHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
