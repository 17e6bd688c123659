#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
// link or the chain loops. Writing through a link keeps the link.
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

// A new named temporary file in `folder`, open for writing; its path, or "" when none could be made.
std::string createNamed(const fs::path& folder, FileDescriptor& file)
{
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string path = (folder / temporaryName()).string();
        file.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.Get() >= 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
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

enum class Outcome { Done, Failed, TryNamed };

Outcome replace(const fs::path& path, std::string_view bytes, TemporaryFileKind kind)
{
    const fs::path folder = path.parent_path();
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;

    FileDescriptor file;
    std::string temporary; // empty while the file has no name
#ifdef O_TMPFILE
    if (kind == TemporaryFileKind::AnonymousWhereSupported)
        file.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
#endif
    if (file.Get() < 0) {
        temporary = createNamed(folder, file);
        if (temporary.empty())
            return Outcome::Failed;
    }
    const auto fail = [&temporary] {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return Outcome::Failed;
    };
    if (existed && ::fchmod(file.Get(), old.st_mode & 07777) != 0)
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
    return Outcome::Done;
}

} // namespace

bool ReplaceFileAtomically(const FolderItem& target, std::string_view bytes, TemporaryFileKind kind)
{
    const fs::path path = finalTarget(fs::path(target.NativePath()));
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        return false;
    switch (replace(path, bytes, kind)) {
    case Outcome::Done: return true;
    case Outcome::Failed: return false;
    case Outcome::TryNamed: return replace(path, bytes, TemporaryFileKind::Named) == Outcome::Done;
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

std::optional<FolderItem> CreateTemporaryFolder(const FolderItem& parent)
{
    for (int tries = 0; tries < kNameTries; ++tries) {
        FolderItem folder = parent.Child(temporaryName());
        if (::mkdir(folder.NativePath().c_str(), 0777) == 0)
            return folder;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool RenameWithoutReplacing(const FolderItem& from, const FolderItem& to)
{
    const char* source = from.NativePath().c_str();
    const char* destination = to.NativePath().c_str();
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
    if (fs::exists(fs::symlink_status(to.NativePath(), ec)))
        return false;
    return ::rename(source, destination) == 0;
}

size_t RemoveLeftoverTemporaryItems(const FolderItem& folder)
{
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(folder.NativePath(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsTemporaryItemName(it->path().filename().string()))
            continue;
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (!statusError && (fs::is_regular_file(status) || fs::is_directory(status)))
            leftovers.push_back(it->path());
    }
    size_t removed = 0;
    for (const fs::path& path : leftovers) {
        std::error_code removeError;
        fs::remove_all(path, removeError); // never follows links inside a folder
        if (!removeError)
            ++removed;
    }
    return removed;
}

} // namespace platform
