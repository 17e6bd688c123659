#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"
#include "platform/RootsOwn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kTemporaryPrefix = ".corvane-temp-";
constexpr size_t kRandomLength = 6;
constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Six of 62 letters: a name already taken is only ever a leftover, so a few tries are plenty.
constexpr int kNameTries = 100;
constexpr int kMaxLinkDepth = 40;

std::string temporaryName()
{
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, kNameLetters.size() - 1);
    std::string name(kTemporaryPrefix);
    for (size_t i = 0; i < kRandomLength; ++i)
        name += kNameLetters[pick(device)];
    return name;
}

bool isAsciiLetterOrDigit(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The file that a chain of links ends at, which need not exist yet; the path itself when it is no
// link or the chain loops. Writing through a link keeps the link (the system's root writes through
// none: platform/RootsOwn.h).
fs::path finalTarget(const fs::path& target)
{
    fs::path at = target;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
            return at;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec)
            return target;
        at = (next.is_absolute() ? next : at.parent_path() / next).lexically_normal();
    }
    return target;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // disk full, file size limit, I/O error
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool sameItem(const struct stat& a, const struct stat& b) noexcept { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a lock without waiting got: the lock; another holder's refusal; or a refusal for any other
// reason (ENOLCK from an NFS server without a lock manager, a filesystem without locks, EBADF for
// an exclusive lock through a descriptor that NFS will not lock so), which means that no lock is
// to be had on this disk at all.
enum class Lock { Held, HeldByAnother, NoLocks };

Lock tryLock(int fd) noexcept
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Held;
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR ? Lock::HeldByAnother : Lock::NoLocks;
}

bool stillNamed(const FileDescriptor& item, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(item.Get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && sameItem(held, named);
}

// Takes the lock of a temporary item that this process has just made at `path` and holds open as
// `item`. False when a clean-up got there first: the writer makes another. On a disk without locks
// the item goes unlocked, as writes went before locks came; the clean-up then goes by its age.
bool lockNewItem(const FileDescriptor& item, const std::string& path)
{
    return tryLock(item.Get()) != Lock::HeldByAnother && stillNamed(item, path);
}

// Removes the item that this attempt made at `path` and holds open as `item`, unless the name has
// come to be another's meanwhile.
void removeOwnItem(const FileDescriptor& item, const std::string& path, bool folder)
{
    const int why = errno;
    if (stillNamed(item, path)) {
        if (folder)
            ::rmdir(path.c_str());
        else
            ::unlink(path.c_str());
    }
    errno = why;
}

// Whether the running user may write the existing file at `path`, as an ordinary open for writing
// would decide (mode, access list, capabilities, read-only mount, immutable file). It writes nothing.
bool mayWrite(const fs::path& path, int noLinks)
{
    FileDescriptor probe(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noLinks));
    return probe.Get() >= 0;
}

// Makes a new temporary item in `folder` under a fresh name through `make`, which makes the item at
// the path it is given and answers a descriptor of it (or -1 with errno), and locks it where the disk
// has locks. Its path, with `item` holding it, or "" when none could be made (errno tells why).
template <class Make>
std::string makeTemporaryItem(const fs::path& folder, bool isFolder, FileDescriptor& item, Make make)
{
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string path = (folder / temporaryName()).string();
        item.Reset(make(path));
        if (item.Get() < 0) {
            if (errno != EEXIST)
                return {};
            continue;
        }
        if (lockNewItem(item, path))
            return path;
        // A clean-up took it first; another name then.
        removeOwnItem(item, path, isFolder);
        item.Reset(-1);
    }
    errno = EEXIST;
    return {};
}

// A new named temporary file in `folder`, open for writing and locked where the disk has locks;
// its path, or "" when none could be made (errno tells why). Only its maker may read it until it
// gets its final bits, which are never fewer for its maker.
std::string createNamed(const fs::path& folder, FileDescriptor& file)
{
    return makeTemporaryItem(folder, false, file, [](const std::string& path) {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
}

// Gives an anonymous file a temporary name beside its target; "" when it cannot.
std::string nameAnonymous(const fs::path& folder, const FileDescriptor& file)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string path = (folder / temporaryName()).string();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Deep enough for anything of ours (a backup holds one file); deeper is not ours to remove.
constexpr int kMaxRemoveDepth = 8;

// Empties the open folder `dir`, links and all, never following one; false when something stays.
bool removeContents(int dir, int depth)
{
    const auto names = NamesInOpenFolder(dir);
    if (!names)
        return false;
    bool emptied = true;
    for (const std::string& name : *names) {
        if (::unlinkat(dir, name.c_str(), 0) == 0)
            continue;
        const FileDescriptor inner(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() < 0 || depth >= kMaxRemoveDepth || !removeContents(inner.Get(), depth + 1)
            || ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
            emptied = false;
    }
    return emptied;
}

// No write of ours takes this long: where no lock can be had, an item older than this is no
// running writer's.
constexpr time_t kAbandonedAfterSeconds = 24 * 60 * 60;

bool abandoned(const struct stat& item) noexcept
{
    return item.st_mtime < ::time(nullptr) - kAbandonedAfterSeconds;
}

// Opens the item `name` of `parent` of the kind `seen` found there to take its lock, never following
// a link. A file is opened for writing where its mode allows, since NFS grants an exclusive lock only
// through such a descriptor; -1 when it cannot be opened.
int openToLock(int parent, const std::string& name, const struct stat& seen)
{
    constexpr int kCommon = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (S_ISDIR(seen.st_mode))
        return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | kCommon);
    const int item = ::openat(parent, name.c_str(), O_WRONLY | kCommon);
    if (item >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY))
        return item;
    return ::openat(parent, name.c_str(), O_RDONLY | kCommon);
}

// Removes the temporary item `name` of `parent` unless a writer holds it. The lock comes first and
// the item is looked into only while it is held and still bears the name: a writer that has renamed
// its item into place meanwhile (and let the lock go) has nothing here any more. Where the disk
// gives no lock, a live writer cannot be told from a dead one, and only an item too old to be any
// writer's goes.
bool removeUnheld(int parent, const std::string& name, LeftoverKinds kinds)
{
    struct stat seen {}, held {}, named {};
    if (::fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const bool folder = S_ISDIR(seen.st_mode);
    if (!S_ISREG(seen.st_mode) && !(folder && kinds == LeftoverKinds::FilesAndFolders))
        return false;
    const FileDescriptor item(openToLock(parent, name, seen));
    if (item.Get() < 0 || ::fstat(item.Get(), &held) != 0 || (held.st_mode & S_IFMT) != (seen.st_mode & S_IFMT))
        return false;
    switch (tryLock(item.Get())) {
    case Lock::Held: break;
    case Lock::HeldByAnother: return false;
    case Lock::NoLocks:
        if (!abandoned(held))
            return false;
        break;
    }
    if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameItem(held, named))
        return false;
    if (!folder)
        return ::unlinkat(parent, name.c_str(), 0) == 0;
    return removeContents(item.Get(), 1) && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

enum class Outcome { Done, Failed, TryNamed };

// Gives the new file the replaced one's owner, group and permissions, less its set-id and sticky
// bits. Only root may give a file away: an ordinary user's file stays theirs (the new file is
// already), and a group of theirs is kept where they belong to it.
bool takeOver(int file, const struct stat& old)
{
    struct stat now {};
    if (::fstat(file, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(file, old.st_uid, old.st_gid) != 0
        && errno != EPERM && errno != EINVAL)
        return false;
    return ::fchmod(file, old.st_mode & 0777) == 0;
}

// The process's umask, without changing it where the system tells it.
mode_t processUmask()
{
#if defined(__linux__)
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
#endif
    // Set and put back: a file another thread makes meanwhile gets the narrower mask.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Gives a file that replaces nothing its permission bits: read and write bits at most, so that no
// copy is ever a program, let alone a set-id one. Without bits given, those that the umask leaves
// of 0666, as a file made by open has them.
bool takeNew(int file, std::optional<unsigned> permissions)
{
    const unsigned bits = permissions ? *permissions : 0666 & ~static_cast<unsigned>(processUmask());
    return ::fchmod(file, static_cast<mode_t>(bits & 0666)) == 0;
}

// `followLinks`: whether a link at `path` is written through (platform/RootsOwn.h); else it fails the write.
Outcome replace(const fs::path& path, std::string_view bytes, std::optional<unsigned> permissions, TemporaryFileKind kind,
                bool followLinks)
{
    const fs::path folder = path.parent_path();
    struct stat old {};
    const bool existed = (followLinks ? ::stat(path.c_str(), &old) : ::lstat(path.c_str(), &old)) == 0;
    if (existed && S_ISLNK(old.st_mode)) {
        errno = ELOOP;
        return Outcome::Failed;
    }
    // The rename would replace a file whatever its mode says.
    if (existed && !mayWrite(path, followLinks ? 0 : O_NOFOLLOW))
        return Outcome::Failed;

    FileDescriptor file;
    std::string temporary; // empty while the file has no name
#ifdef O_TMPFILE
    if (kind == TemporaryFileKind::AnonymousWhereSupported) {
        file.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        // Locked before it gets a name, so that no clean-up ever sees it unlocked; nobody else can
        // hold it, so a refusal means a disk without locks, where it goes unlocked.
        if (file.Get() >= 0)
            tryLock(file.Get());
    }
#endif
    if (file.Get() < 0) {
        temporary = createNamed(folder, file);
        if (temporary.empty())
            return Outcome::Failed;
    }
    const auto fail = [&temporary] {
        const int why = errno;
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        errno = why;
        return Outcome::Failed;
    };
    if (existed ? !takeOver(file.Get(), old) : !takeNew(file.Get(), permissions))
        return fail();
    if (!writeAll(file.Get(), bytes) || ::fsync(file.Get()) != 0)
        return fail();
    if (temporary.empty()) {
        temporary = nameAnonymous(folder, file);
        if (temporary.empty())
            return Outcome::TryNamed; // no /proc to name it through
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail();
    // The new content is in place, but a power cut could still take the rename back: that is no
    // finished write either.
    return SyncFolder(folder.string()) ? Outcome::Done : Outcome::Failed;
}

} // namespace

bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes, TemporaryFileKind kind)
{
    return ReplaceFileAtomically(target, bytes, std::nullopt, kind);
}

bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes, std::optional<unsigned> newFilePermissions,
                           TemporaryFileKind kind)
{
    const bool followLinks = !IsSystemRoot();
    const fs::path path = followLinks ? finalTarget(fs::path(target.NativePath())) : fs::path(target.NativePath());
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        errno = EISDIR;
        return false;
    }
    switch (replace(path, bytes, newFilePermissions, kind, followLinks)) {
    case Outcome::Done: return true;
    case Outcome::Failed: return false;
    case Outcome::TryNamed:
        return replace(path, bytes, newFilePermissions, TemporaryFileKind::Named, followLinks) == Outcome::Done;
    }
    return false;
}

bool IsNameWithRandomPart(std::string_view name, std::string_view prefix, size_t count) noexcept
{
    if (name.size() != prefix.size() + count || !name.starts_with(prefix))
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!isAsciiLetterOrDigit(c))
            return false;
    return true;
}

bool IsTemporaryItemName(std::string_view name) noexcept
{
    return IsNameWithRandomPart(name, kTemporaryPrefix, kRandomLength);
}

std::optional<TemporaryFolder> CreateTemporaryFolder(const FolderItem& parent)
{
    FileDescriptor lock;
    const std::string path = makeTemporaryItem(parent.NativePath(), true, lock, [](const std::string& at) {
        if (::mkdir(at.c_str(), 0777) != 0)
            return -1;
        const int made = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made < 0) {
            const int why = errno;
            ::rmdir(at.c_str());
            errno = why;
        }
        return made;
    });
    if (path.empty())
        return std::nullopt;
    return TemporaryFolder(FolderItem(path), std::move(lock));
}

namespace {

// Renames `source` to `destination` in one step unless something of that name exists already.
bool renameIfNameIsFree(const char* source, const char* destination)
{
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#elif defined(__APPLE__)
    if (::renamex_np(source, destination, RENAME_EXCL) == 0)
        return true;
    if (errno != ENOTSUP)
        return false;
#endif
    // A filesystem without an exclusive rename: look first. A plain rename would put a folder in
    // the place of an empty one of the same name.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(destination, ec))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source, destination) == 0;
}

} // namespace

bool RenameWithoutReplacing(const FolderItem& from, const FolderItem& to)
{
    const char* source = from.NativePath().c_str();
    const char* destination = to.NativePath().c_str();
    if (!renameIfNameIsFree(source, destination))
        return false;
    const auto folder = to.Parent();
    if (!folder || SyncFolder(folder->NativePath()))
        return true;
    // A name that a power cut could still take away is no name given: the item goes back to where
    // it was, for its owner to remove or to try again.
    const int why = errno;
    renameIfNameIsFree(destination, source);
    errno = why;
    return false;
}

size_t RemoveLeftoverTemporaryItems(const FolderItem& folder, LeftoverKinds kinds)
{
    const FileDescriptor parent(::open(folder.NativePath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.Get() < 0)
        return 0;
    const auto names = NamesInOpenFolder(parent.Get());
    if (!names)
        return 0;
    size_t removed = 0;
    for (const std::string& name : *names) {
        if (IsTemporaryItemName(name) && removeUnheld(parent.Get(), name, kinds))
            ++removed;
    }
    return removed;
}

} // namespace platform
