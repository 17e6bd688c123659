#pragma once
// For the lifetime of the object, every fchmod of this process on a file at or below a folder is
// written down with the permission bits that the file had before it and those it gives: the only way
// to see what bits a file had between its making and its final bits. Only test programs that use it
// have it in front of the C library's fchmod; there, fchmod goes on unchanged. Linux only
// (descriptors are named through /proc/self/fd).

#include <string>
#include <vector>

#if defined(__linux__)

namespace corvane::test {

class ModeChanges {
public:
    struct Change {
        std::string Path;
        unsigned Before = 0;
        unsigned After = 0;
    };

    /// Writes down the changes of files at or below the folder `under` (an absolute path).
    explicit ModeChanges(const std::string& under);
    ~ModeChanges();
    ModeChanges(const ModeChanges&) = delete;
    ModeChanges& operator=(const ModeChanges&) = delete;

    /// The changes so far, in order.
    std::vector<Change> Changes() const;
};

} // namespace corvane::test

#endif
