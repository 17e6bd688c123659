#pragma once
// A reference to a file or folder by its absolute path; the item need not exist. Operations that
// can fail record a code in LastErrorCode (0 = no error) instead of throwing. Symbolic links are
// treated as items of their own: listed, deleted, measured, never followed.

#include "platform/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FolderItem {
public:
    // LastErrorCode values.
    static constexpr int kNoError = 0;
    static constexpr int kDestDoesNotExist = 100;
    static constexpr int kFileNotFound = 101;
    static constexpr int kAccessDenied = 102;
    static constexpr int kNotEnoughMemory = 103;
    static constexpr int kFileInUse = 104;
    static constexpr int kInvalidName = 105;
    static constexpr int kIOError = 106;

    FolderItem() = default;
    /// An item for a path (made absolute and lexically normalised).
    explicit FolderItem(std::string_view path);

    /// A file URL ("file:///Users/x/a%20b.mp3"); none for other schemes, a host other than none or
    /// "localhost", a path with a zero byte, or an otherwise unusable URL.
    static std::optional<FolderItem> FromFileURL(std::string_view url);
    /// The item's path as a file URL, percent-encoded.
    std::string URLPath() const;

    /// The persistent form of this reference (its absolute path) and its reverse.
    std::string SaveInfo() const { return mPath; }
    static std::optional<FolderItem> FromSaveInfo(std::string_view info);

    const std::string& NativePath() const noexcept { return mPath; }
    /// The path quoted for a POSIX shell.
    std::string ShellPath() const;
    std::string Name() const;
    FolderItem Child(std::string_view name) const;
    std::optional<FolderItem> Parent() const;

    /// Exists: the item itself is there (a dangling link exists).
    bool Exists() const;
    /// Directory: a real folder, not a link to one.
    bool Directory() const;
    bool IsSymlink() const;
    bool IsReadable() const;
    uint64_t Length() const;
    std::optional<Date> ModificationDate() const;

    /// Number of entries of a folder (0 for anything else, and when it cannot be listed).
    size_t Count() const;
    /// Entry i of a folder, 1-based, in name order; none when it cannot be obtained. Each call
    /// reads the folder anew, as Count does.
    std::optional<FolderItem> Item(size_t index) const;
    /// Every entry of a folder in name order, from one reading of it: what Item(1) to Item(Count)
    /// answer, for the cost of one call. Empty for anything else, and when the listing fails
    /// (LastErrorCode tells).
    std::vector<FolderItem> Items() const;

    /// Makes the folder and syncs its parent, so that a new folder lasts through a power cut; false
    /// when it cannot be made, and when that sync fails (the folder is there then).
    bool CreateAsFolder();
    /// Deletes a file, a link or an empty folder.
    bool Delete();
    /// Copies a file into `destination`: a folder receives a child of the same name, any other
    /// destination is the target file itself. An existing target file is overwritten, as opening it
    /// to write finds it (platform/NewItems.h). The copy gets the file's read, write and execute bits,
    /// never its set-id bits.
    bool CopyFileTo(const FolderItem& destination);
    bool MoveFileTo(const FolderItem& destination);

    int LastErrorCode() const noexcept { return mLastError; }

    /// The whole file as bytes; none when it cannot be read.
    std::optional<std::string> ReadAll() const;
    /// A file's bytes and its permission bits (mode & 07777), both from one open of it (a link
    /// followed), so that the bits are those of the bytes read.
    struct Contents {
        std::string Bytes;
        unsigned Permissions = 0;
    };
    std::optional<Contents> ReadWithPermissions() const;

    friend bool operator==(const FolderItem& a, const FolderItem& b) noexcept { return a.mPath == b.mPath; }

private:
    std::string mPath;
    mutable int mLastError = kNoError;
};

/// A folder held open, for looking at many of its items: its names from one reading, and whether
/// something lies at a path below it, found from the folder rather than from the root each time.
/// Links are never followed. Blocking; any thread.
class OpenFolder {
public:
    explicit OpenFolder(const FolderItem& folder);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    /// False when the item is no folder or cannot be opened; it then holds nothing.
    bool IsOpen() const noexcept { return mFd >= 0; }
    /// The names of its entries, in name order, from a reading of its own at each call (also while
    /// other threads list it); none when the folder cannot be listed or its listing fails part-way.
    std::optional<std::vector<std::string>> Names() const;
    /// Whether an item exists at `relativePath` (a dangling link exists).
    bool Has(std::string_view relativePath) const;

private:
    int mFd = -1;
};

/// Makes `folder` and the folders above it that are missing, top down, each as CreateAsFolder makes
/// it; true when the folder is there afterwards.
bool CreateFolderAndParents(const FolderItem& folder);

/// The names of the entries of the open folder `folderDescriptor` ("." and ".." left out), in the
/// order the system lists them, read from its start; none when it cannot be read, also part-way.
std::optional<std::vector<std::string>> NamesInOpenFolder(int folderDescriptor);

/// Syncs the folder's entries to disk, so that a rename or a new item in it lasts through a power
/// cut. True when synced, and where the folder or its filesystem cannot be synced at all (a folder
/// that may not be read, a filesystem without folder syncs: EINVAL, ENOTSUP); false with errno when
/// the sync fails (an I/O error, a filesystem shut down after one: EROFS).
bool SyncFolder(const std::string& path);

/// Maps an errno value to a LastErrorCode.
int ErrorCodeFromErrno(int err) noexcept;

} // namespace platform
