/*
 * Maps a regular file into memory from its first byte, shared with the file when writeable and
 * private otherwise. The descriptor and the mapping are held and closed separately, and mMapped,
 * not the address, tells whether a mapping is open.
 */
#include "platform/FileMapping.h"

#include "platform/RootsOwn.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileMapping::FileMapping(const FolderItem& file, bool writeable)
    : mFile(file)
    , mWriteable(writeable)
{
}

FileMapping::~FileMapping()
{
    CloseFileMapping();
    CloseFile();
}

bool FileMapping::OpenFileMapping(uint64_t size)
{
    if (mMapped)
        return true;
    if (mFd < 0)
        // The system's root writes through no link (platform/RootsOwn.h).
        mFd = ::open(mFile.NativePath().c_str(),
            (mWriteable ? O_RDWR | (IsSystemRoot() ? O_NOFOLLOW : 0) : O_RDONLY) | O_CLOEXEC);
    if (mFd < 0)
        return false;
    struct stat st { };
    // On failure the descriptor stays held: a later call reuses it, and CloseFile closes it.
    if (::fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    // Asking 5000 bytes of a 3000-byte file maps 3000, as whole pages past the end would fault
    // when touched.
    mSize = size == 0 || size > fileSize ? fileSize : size;
    // mmap refuses a length of zero, so an empty file counts as mapped with a null address.
    if (mSize == 0) {
        mMapped = true;
        return true;
    }
    void* at = ::mmap(
        nullptr, mSize, PROT_READ | (mWriteable ? PROT_WRITE : 0), mWriteable ? MAP_SHARED : MAP_PRIVATE, mFd, 0);
    if (at == MAP_FAILED)
        return false;
    mAddress = at;
    mMapped = true;
    return true;
}

void FileMapping::CloseFile()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

void FileMapping::CloseFileMapping()
{
    if (mAddress)
        ::munmap(mAddress, mSize);
    mAddress = nullptr;
    mSize = 0;
    mMapped = false;
}

std::string_view FileMapping::Bytes() const noexcept
{
    return mAddress ? std::string_view(static_cast<const char*>(mAddress), mSize) : std::string_view();
}

} // namespace platform
