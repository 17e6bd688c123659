#include "platform/FolderItem.h"

#include "platform/FileDescriptor.h"
#include "platform/NewItems.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

int codeOf(const std::error_code& ec) noexcept { return ec ? ErrorCodeFromErrno(ec.value()) : FolderItem::kNoError; }

// The names in a folder, in name order; none for anything else (no error) and when its listing
// fails (an error in `code`).
std::optional<std::vector<std::string>> entryNames(const FolderItem& folder, int& code)
{
    code = FolderItem::kNoError;
    if (!folder.Directory())
        return std::nullopt;
    auto names = OpenFolder(folder).Names();
    if (!names)
        code = FolderItem::kIOError;
    return names;
}

// The open folder opened anew for a listing: a position of its own, which no other listing of the
// same descriptor moves (a duplicate would share it), and which closedir closes. Opened with the right
// to read it, which listing needs, not through its name "." in it, which needs the right to search it
// (a folder of mode 0400 may be listed, not searched).
int reopenToList(int folder)
{
    if (folder < 0) {
        errno = EBADF;
        return -1;
    }
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#if defined(__linux__)
    // The calling thread's own view of the descriptor: a thread that acts as another user may still
    // reopen it, where the process's view would ask whether that user may look into the process.
    const int reopened = ::open(("/proc/thread-self/fd/" + std::to_string(folder)).c_str(), kFlags);
    if (reopened >= 0 || (errno != ENOENT && errno != ENOTDIR))
        return reopened;
#elif defined(__APPLE__)
    char path[PATH_MAX];
    if (::fcntl(folder, F_GETPATH, path) == 0)
        return ::open(path, kFlags);
#endif
    // No /proc: through its name in it.
    return ::openat(folder, ".", kFlags);
}

} // namespace

int ErrorCodeFromErrno(int err) noexcept
{
    switch (err) {
    case 0: return FolderItem::kNoError;
    case ENOENT:
    case ENOTDIR: return FolderItem::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FolderItem::kAccessDenied;
    case ENOMEM:
    case ENOSPC:
    case EDQUOT: return FolderItem::kNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY:
    case EEXIST: return FolderItem::kFileInUse;
    case ENAMETOOLONG:
    case EINVAL: return FolderItem::kInvalidName;
    default: return FolderItem::kIOError;
    }
}

FolderItem::FolderItem(std::string_view path)
{
    fs::path p{std::string(path)};
    std::error_code ec;
    if (!p.is_absolute())
        p = fs::absolute(p, ec);
    p = p.lexically_normal();
    std::string s = p.string();
    // "/a/b/" and "/a/b" name the same item.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    mPath = std::move(s);
}

std::optional<FolderItem> FolderItem::FromFileURL(std::string_view url)
{
    const QUrl u = QUrl::fromEncoded(QByteArray(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!u.isValid() || !u.isLocalFile())
        return std::nullopt;
    // A file on another host is not one of ours: read as a local path it would name a folder of
    // this machine ("file://otherhost/x" as "/otherhost/x"). Qt reads every host that way, even
    // "localhost", so the path is taken on its own.
    if (const QString host = u.host(); !host.isEmpty() && host != QLatin1String("localhost"))
        return std::nullopt;
    const QString local = u.path(QUrl::FullyDecoded);
    // A decoded %00 would cut the path short wherever the system reads it.
    if (local.isEmpty() || !local.startsWith(QLatin1Char('/')) || local.contains(QChar(u'\0')))
        return std::nullopt;
    return FolderItem(local.toStdString());
}

std::string FolderItem::URLPath() const
{
    return QUrl::fromLocalFile(QString::fromStdString(mPath)).toEncoded().toStdString();
}

std::optional<FolderItem> FolderItem::FromSaveInfo(std::string_view info)
{
    if (info.empty() || info.front() != '/' || info.find('\0') != std::string_view::npos)
        return std::nullopt;
    return FolderItem(info);
}

std::string FolderItem::ShellPath() const
{
    std::string out = "'";
    for (char c : mPath) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

std::string FolderItem::Name() const { return fs::path(mPath).filename().string(); }

FolderItem FolderItem::Child(std::string_view name) const
{
    FolderItem child;
    child.mPath = mPath == "/" ? "/" + std::string(name) : mPath + "/" + std::string(name);
    return child;
}

std::optional<FolderItem> FolderItem::Parent() const
{
    if (mPath.empty() || mPath == "/")
        return std::nullopt;
    return FolderItem(fs::path(mPath).parent_path().string());
}

bool FolderItem::Exists() const
{
    std::error_code ec;
    return !mPath.empty() && fs::exists(fs::symlink_status(mPath, ec));
}

bool FolderItem::Directory() const
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(mPath, ec));
}

bool FolderItem::IsSymlink() const
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(mPath, ec));
}

bool FolderItem::IsReadable() const
{
    std::ifstream in(mPath, std::ios::binary);
    return in.good() && !Directory();
}

uint64_t FolderItem::Length() const
{
    std::error_code ec;
    if (IsSymlink())
        return fs::read_symlink(mPath, ec).string().size();
    const auto n = fs::file_size(mPath, ec);
    mLastError = codeOf(ec);
    return ec ? 0 : n;
}

std::optional<Date> FolderItem::ModificationDate() const
{
    std::error_code ec;
    const auto t = fs::last_write_time(mPath, ec);
    mLastError = codeOf(ec);
    if (ec)
        return std::nullopt;
    const auto sys = std::chrono::file_clock::to_sys(t);
    return Date::FromUnixTime(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
}

size_t FolderItem::Count() const
{
    const auto names = entryNames(*this, mLastError);
    return names ? names->size() : 0;
}

std::optional<FolderItem> FolderItem::Item(size_t index) const
{
    const auto names = entryNames(*this, mLastError);
    if (index == 0 || !names || index > names->size())
        return std::nullopt;
    return Child((*names)[index - 1]);
}

std::vector<FolderItem> FolderItem::Items() const
{
    std::vector<FolderItem> items;
    const auto names = entryNames(*this, mLastError);
    if (!names)
        return items;
    items.reserve(names->size());
    for (const auto& name : *names)
        items.push_back(Child(name));
    return items;
}

bool FolderItem::CreateAsFolder()
{
    if (Exists()) {
        mLastError = Directory() ? kNoError : kFileInUse;
        return Directory();
    }
    if (::mkdir(mPath.c_str(), 0777) != 0) {
        mLastError = ErrorCodeFromErrno(errno);
        return false;
    }
    if (const auto parent = Parent(); parent && !SyncFolder(parent->mPath)) {
        mLastError = kIOError;
        return false;
    }
    mLastError = kNoError;
    return true;
}

bool CreateFolderAndParents(const FolderItem& folder)
{
    // A link to a folder is as good as the folder here (a home reached through one, say).
    std::error_code ec;
    if (folder.Exists())
        return fs::is_directory(folder.NativePath(), ec);
    if (const auto parent = folder.Parent(); parent && !CreateFolderAndParents(*parent))
        return false;
    FolderItem made = folder;
    return made.CreateAsFolder();
}

bool FolderItem::Delete()
{
    std::error_code ec;
    if (!Exists()) {
        mLastError = kFileNotFound;
        return false;
    }
    fs::remove(mPath, ec);
    mLastError = codeOf(ec);
    return !ec;
}

bool FolderItem::CopyFileTo(const FolderItem& destination)
{
    if (!Exists() || Directory()) {
        mLastError = Exists() ? kInvalidName : kFileNotFound;
        return false;
    }
    const FolderItem target = destination.Directory() ? destination.Child(Name()) : destination;
    if (auto parent = target.Parent(); !parent || !parent->Directory()) {
        mLastError = kDestDoesNotExist;
        return false;
    }
    const auto fail = [this](int error) {
        mLastError = ErrorCodeFromErrno(error);
        return false;
    };
    const FileDescriptor in(::open(mPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat from {}, to {};
    if (in.Get() < 0 || ::fstat(in.Get(), &from) != 0)
        return fail(errno);
    // Emptied only once it is known not to be the file copied.
    const FileDescriptor out(OpenToWrite(target.mPath, O_WRONLY | O_CLOEXEC, 0600));
    if (out.Get() < 0 || ::fstat(out.Get(), &to) != 0)
        return fail(errno);
    if (from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        return fail(EINVAL);
    // Read and write bits only: a copy made by root must not be a set-id program of the file's bytes.
    if (::ftruncate(out.Get(), 0) != 0 || ::fchmod(out.Get(), from.st_mode & 0777) != 0)
        return fail(errno);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.Get(), buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return fail(w < 0 ? errno : EIO);
            done += w;
        }
    }
    mLastError = kNoError;
    return true;
}

bool FolderItem::MoveFileTo(const FolderItem& destination)
{
    std::error_code ec;
    const FolderItem target = destination.Directory() ? destination.Child(Name()) : destination;
    fs::rename(mPath, target.mPath, ec);
    mLastError = codeOf(ec);
    if (!ec)
        mPath = target.mPath;
    return !ec;
}

std::optional<std::string> FolderItem::ReadAll() const
{
    auto contents = ReadWithPermissions();
    if (!contents)
        return std::nullopt;
    return std::move(contents->Bytes);
}

std::optional<FolderItem::Contents> FolderItem::ReadWithPermissions() const
{
    // Plain reads: a stream would turn an I/O error into an exception, or into a short file.
    FileDescriptor file(::open(mPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        mLastError = Exists() ? kAccessDenied : kFileNotFound;
        return std::nullopt;
    }
    Contents contents;
    contents.Permissions = static_cast<unsigned>(st.st_mode & 07777);
    std::string& data = contents.Bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            mLastError = kIOError;
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    mLastError = kNoError;
    return contents;
}

OpenFolder::OpenFolder(const FolderItem& folder)
    : mFd(::open(folder.NativePath().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
}

OpenFolder::~OpenFolder()
{
    if (mFd >= 0)
        ::close(mFd);
}

std::optional<std::vector<std::string>> OpenFolder::Names() const
{
    auto names = NamesInOpenFolder(mFd);
    if (names)
        std::sort(names->begin(), names->end());
    return names;
}

std::optional<std::vector<std::string>> NamesInOpenFolder(int folderDescriptor)
{
    const int listing = reopenToList(folderDescriptor);
    DIR* stream = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!stream) {
        if (listing >= 0)
            ::close(listing);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // The end of a listing and its failure both answer nothing; only errno tells them apart.
    const int failure = errno;
    ::closedir(stream);
    if (failure != 0) {
        errno = failure;
        return std::nullopt;
    }
    return names;
}

bool SyncFolder(const std::string& path)
{
    const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may be written but not read cannot be opened to be synced.
    if (folder.Get() < 0)
        return errno == EACCES || errno == EPERM;
    for (;;) {
        if (::fsync(folder.Get()) == 0)
            return true;
        switch (errno) {
        case EINTR: continue;
        // Filesystems that cannot sync a folder say so; there is nothing to sync there. EROFS is no
        // such answer: ext4 gives it once it has shut down after an I/O error, when a rename just made
        // may be lost. Nor is EBADF, for a descriptor just opened.
        case EINVAL:
#if defined(ENOTSUP)
        case ENOTSUP:
#endif
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
        case EOPNOTSUPP:
#endif
            return true;
        default: return false;
        }
    }
}

bool OpenFolder::Has(std::string_view relativePath) const
{
    struct stat st {};
    return mFd >= 0 && ::fstatat(mFd, std::string(relativePath).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace platform
