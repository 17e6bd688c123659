#pragma once
// Watches, for the lifetime of the object, what this process does to the folders below a chosen one
// that a power cut could take back: renames, new folders, and the syncs of folders that make them
// last. It can also make the syncs of one folder fail with EIO, as a failing disk does. Only test
// programs that use it have its rename, renameat2, mkdir and fsync in front of the C library's;
// there, the calls go on unchanged while no object exists. Linux only.

#include <cerrno>
#include <string>
#include <vector>

#if defined(__linux__)

namespace corvane::test {

class FolderSyncs {
public:
    struct Change {
        /// What happened: "rename" (of `From` to `Path`) or "mkdir" (of `Path`).
        std::string What;
        std::string Path;
        std::string From;
    };

    /// Watches the items at or below the folder `under` (an absolute path).
    explicit FolderSyncs(const std::string& under);
    ~FolderSyncs();
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    /// From now on the syncs of the folder `folder` fail with `error`: EIO as a failing disk, EINVAL
    /// as a filesystem that cannot sync a folder.
    void FailSyncsOf(const std::string& folder, int error = EIO);

    /// Every rename into and new folder in a watched folder so far, in order.
    std::vector<Change> Changes() const;
    /// The changes that no successful sync of the folder that holds them followed.
    std::vector<Change> Unsynced() const;
    /// How many folder syncs have been made to fail.
    size_t FailedSyncs() const;
};

} // namespace corvane::test

#endif
