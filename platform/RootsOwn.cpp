#include "platform/RootsOwn.h"

#include "platform/FileDescriptor.h"
#include "platform/FolderItem.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

// As the kernel's own limit on a chain of links.
constexpr int kMaxLinks = 40;
// Far deeper than anything the program makes; deeper still is no tree of its own.
constexpr size_t kMaxDepth = 64;

bool trusted(uid_t uid, uid_t owner) noexcept
{
    return uid == 0 || uid == owner;
}

bool othersMayWrite(const struct stat& st) noexcept
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string ownedBy(uid_t uid)
{
    std::vector<char> buffer(16 * 1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return "owned by " + std::string(found->pw_name);
    return "owned by user " + std::to_string(uid);
}

std::string unseen(int error)
{
    return "cannot be looked at (" + std::string(std::strerror(error)) + ")";
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The names of a path's items, "" and "." left out.
std::deque<std::string> itemsOf(std::string_view path)
{
    std::deque<std::string> items;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view item = path.substr(0, slash);
        if (!item.empty() && item != ".")
            items.emplace_back(item);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return items;
}

std::optional<std::string> linkTarget(const std::string& link)
{
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

bool IsSystemRoot()
{
    if (::geteuid() != 0)
        return false;
#if defined(__linux__)
    // The first user namespace maps every id to itself; any other maps a part of them at most. Where
    // nothing says which this is (no /proc), it is taken for the first.
    std::ifstream map("/proc/self/uid_map");
    unsigned long long inside = 0, outside = 0, count = 0;
    if (!map || !(map >> inside >> outside >> count))
        return true;
    std::string more;
    return inside == 0 && outside == 0 && count == 4294967295ULL && !(map >> more);
#else
    return true;
#endif
}

std::optional<ForeignItem> ForeignItemOnTheWayTo(const std::string& path, PathEnd end, uid_t owner)
{
    std::deque<std::string> rest = itemsOf(path);
    if (path.empty() || path.front() != '/') {
        std::vector<char> cwd(4096);
        if (!::getcwd(cwd.data(), cwd.size()))
            return ForeignItem{".", unseen(errno)};
        std::deque<std::string> above = itemsOf(cwd.data());
        rest.insert(rest.begin(), above.begin(), above.end());
    }

    // The folder reached so far, and whether others may write in it (a sticky folder that passes
    // only on the way to an item that exists in it).
    std::string at;
    bool openToOthers = false;
    const auto enter = [&](const std::string& folder) -> std::optional<ForeignItem> {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0)
            return ForeignItem{folder, unseen(errno)};
        if (!trusted(st.st_uid, owner))
            return ForeignItem{folder, ownedBy(st.st_uid)};
        if (!S_ISDIR(st.st_mode))
            return ForeignItem{folder, "not a folder"};
        if (othersMayWrite(st) && (st.st_mode & S_ISVTX) == 0)
            return ForeignItem{folder, "writable by others"};
        at = folder;
        openToOthers = othersMayWrite(st);
        return std::nullopt;
    };
    if (auto foreign = enter("/"))
        return foreign;

    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        // The folder reached is the real one, links resolved, so its parent is what ".." names.
        if (name == "..") {
            if (auto foreign = enter(parentOf(at)))
                return foreign;
            continue;
        }
        const std::string item = joined(at, name);
        struct stat st {};
        if (::lstat(item.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return ForeignItem{item, unseen(errno)};
            // What is missing would be made in the folder reached.
            if (openToOthers)
                return ForeignItem{at, "writable by others"};
            return std::nullopt;
        }
        if (!trusted(st.st_uid, owner))
            return ForeignItem{item, ownedBy(st.st_uid)};
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return ForeignItem{item, "one of too many links in a row"};
            const auto target = linkTarget(item);
            if (!target)
                return ForeignItem{item, unseen(errno)};
            std::deque<std::string> through = itemsOf(*target);
            rest.insert(rest.begin(), through.begin(), through.end());
            if (target->starts_with('/')) {
                if (auto foreign = enter("/"))
                    return foreign;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (auto foreign = enter(item))
                return foreign;
            continue;
        }
        if (!rest.empty() || end == PathEnd::Folder)
            return ForeignItem{item, "not a folder"};
        if (othersMayWrite(st))
            return ForeignItem{item, "writable by others"};
        return std::nullopt;
    }
    // The program makes its items in the folder the path leads to.
    if (openToOthers)
        return ForeignItem{at, "writable by others"};
    return std::nullopt;
}

std::optional<ForeignItem> ForeignItemBelow(const std::string& folder, uid_t owner)
{
    // The folders being looked into, each held open (nothing can be swapped in between), with their
    // names from one reading and the next name to look at.
    struct Level {
        FileDescriptor Folder;
        std::string Path;
        std::vector<std::string> Names;
        size_t Next = 0;
    };
    std::vector<Level> levels;
    const auto enter = [&levels](FileDescriptor open, std::string path) -> std::optional<ForeignItem> {
        auto names = NamesInOpenFolder(open.Get());
        if (!names)
            return ForeignItem{path, "cannot be listed (" + std::string(std::strerror(errno)) + ")"};
        levels.push_back({std::move(open), std::move(path), std::move(*names)});
        return std::nullopt;
    };
    FileDescriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.Get() < 0)
        return errno == ENOENT ? std::nullopt : std::optional<ForeignItem>(ForeignItem{folder, unseen(errno)});
    if (auto foreign = enter(std::move(top), folder))
        return foreign;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.Next == level.Names.size()) {
            levels.pop_back();
            continue;
        }
        const std::string name = level.Names[level.Next++];
        const std::string item = joined(level.Path, name);
        struct stat st {};
        if (::fstatat(level.Folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            return ForeignItem{item, unseen(errno)};
        }
        if (!trusted(st.st_uid, owner))
            return ForeignItem{item, ownedBy(st.st_uid)};
        if (!S_ISDIR(st.st_mode))
            continue;
        if (othersMayWrite(st))
            return ForeignItem{item, "writable by others"};
        if (levels.size() >= kMaxDepth)
            return ForeignItem{item, "too deep to be looked into"};
        FileDescriptor inner(
            ::openat(level.Folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() < 0)
            return ForeignItem{item, unseen(errno)};
        if (auto foreign = enter(std::move(inner), item))
            return foreign;
    }
    return std::nullopt;
}

} // namespace platform
