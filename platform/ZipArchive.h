#pragma once
// Writes a new zip archive (PKWARE's format, through libzip). Entries are queued by AddFile and the
// whole archive is written by Close: the file contents are read only then, in chunks of 100000
// bytes with a yield per chunk, so no file is held in memory whole. The archive goes to a temporary
// file beside the target and is renamed over it at the end, so a failure leaves nothing half
// written (and an older file of that name as it was); a link of that name is replaced, never
// followed. Blocks the calling thread apart from the yields; use it from the event loop's thread or a
// cooperative thread.

#include "platform/FolderItem.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace platform {

class ZipArchive {
public:
    /// Bytes read from a file per read.
    static constexpr size_t kChunkSize = 100000;

    /// A new, empty archive that will replace `file`; none when the folder it goes into is missing.
    static std::unique_ptr<ZipArchive> Create(const FolderItem& file);
    /// Finishes the archive when Close has not been called.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    /// Queues `file` as the entry `entryName`: deflate at level 9, dated by the file's modification
    /// time (local time, two-second steps), attributes 0, no extra fields, no comment. False (and
    /// no entry) when the item is not a readable regular file, the name is taken, or the archive
    /// is closed. A link is read through; callers decide whether to pass links.
    bool AddFile(std::string_view entryName, const FolderItem& file);
    /// The archive's comment; false when longer than 65535 bytes or the archive is closed.
    bool SetComment(std::string_view comment);
    /// Writes the archive. False when it could not be written completely (an entry's file that can
    /// no longer be read fails the whole archive); then no archive is left. Later calls answer the
    /// first call's outcome.
    bool Close();

    size_t EntryCount() const noexcept { return mEntries; }

private:
    struct ZipDeleter {
        void operator()(zip* archive) const noexcept;
    };

    ZipArchive(std::unique_ptr<zip, ZipDeleter> archive, FolderItem file);
    bool writeEmpty();

    std::unique_ptr<zip, ZipDeleter> mZip;
    FolderItem mFile;
    std::string mComment;
    size_t mEntries = 0;
    bool mClosedOk = false;
};

} // namespace platform
