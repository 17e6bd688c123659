/*
 * Lowers only the soft file size limit and ignores its signal, then restores both; the hard limit
 * stays, so any user may go back.
 */
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace corvane::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &mOld);
    mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = mOld;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0) << "cannot limit the file size";
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &mOld);
    std::signal(SIGXFSZ, mOldHandler);
}

} // namespace corvane::test
