// Entry point of the windowless tests: a private home, a core application, then GoogleTest.
#include "tests/support/TempHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    corvane::test::InstallProcessHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
