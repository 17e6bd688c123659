/*
 * Redirects tool lookups to scripts of the test's own by changing PATH for the whole process, so
 * child processes started meanwhile inherit it too.
 */
#include "tests/support/StubTools.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace corvane::test {

StubTools::StubTools(bool only)
{
    // An unset PATH is remembered as no value, so that the destructor unsets it again instead of
    // leaving it empty.
    if (const char* p = std::getenv("PATH"))
        mSavedPath = p;
    // With /usr/bin as the old PATH this gives "<folder>:/usr/bin", so a stub wins over a system
    // tool of the same name.
    const std::string path = only || !mSavedPath ? Folder() : Folder() + ":" + *mSavedPath;
    setenv("PATH", path.c_str(), 1);
}

StubTools::~StubTools()
{
    if (mSavedPath)
        setenv("PATH", mSavedPath->c_str(), 1);
    else
        unsetenv("PATH");
}

void StubTools::Add(const std::string& name, const std::string& body)
{
    const std::string file = Folder() + "/" + name;
    WriteFile(file, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod(file.c_str(), 0755), 0) << file;
}

void StubTools::Remove(const std::string& name) { std::remove((Folder() + "/" + name).c_str()); }

std::string StubTools::Folder() const { return mDir.path().toStdString(); }

} // namespace corvane::test
