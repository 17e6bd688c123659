#pragma once
// A disk that fails to read, for the lifetime of the object: reads of this process from the chosen
// files fail with EIO (an I/O error) from a chosen byte on, as a bad sector would, and listings of
// the chosen folders fail at once, whoever reads (our code, the C++ library, Qt). It stops root as
// it stops any user. Only the first test program that links this file gets the reads of its whole
// process passed through it; they go on unchanged while no object exists. Linux only (files are
// named through /proc/self/fd).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#if defined(__linux__)

namespace corvane::test {

class FailingReads {
public:
    /// Reads of files whose path `matches` fail from byte `from` of the file on: a read that starts
    /// before it returns the bytes up to it, the next one fails. Listings of folders whose path
    /// `matches` fail.
    FailingReads(std::function<bool(std::string_view path)> matches, uint64_t from = 0);
    /// Reads of the file at `path` (its absolute path) fail.
    explicit FailingReads(const std::string& path, uint64_t from = 0);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    /// How many reads have failed so far.
    size_t Failures() const;
};

} // namespace corvane::test

#endif
