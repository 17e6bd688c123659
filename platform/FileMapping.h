#pragma once
// A file mapped into memory. The mapping reads the file's current bytes; a file that another
// program cuts short while it is mapped makes access to the lost part fault, so this is for files
// that nobody else changes meanwhile.

#include "platform/FolderItem.h"

#include <cstdint>
#include <string_view>

namespace platform {

class FileMapping {
public:
    FileMapping(const FolderItem& file, bool writeable);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    /// Opens the file and maps `size` bytes of it (0: the whole file as it is); true when the
    /// mapping is open. An empty file maps as no bytes.
    bool OpenFileMapping(uint64_t size = 0);
    /// Closes the file; an open mapping stays usable.
    void CloseFile();
    /// Removes the mapping.
    void CloseFileMapping();

    bool IsMapped() const noexcept { return mMapped; }
    /// The mapped bytes (empty while nothing is mapped).
    std::string_view Bytes() const noexcept;
    /// Writable bytes of a writeable mapping; null otherwise.
    char* MutableData() noexcept { return mWriteable && mMapped ? static_cast<char*>(mAddress) : nullptr; }

private:
    FolderItem mFile;
    bool mWriteable = false;
    int mFd = -1;
    void* mAddress = nullptr;
    uint64_t mSize = 0;
    bool mMapped = false;
};

} // namespace platform
