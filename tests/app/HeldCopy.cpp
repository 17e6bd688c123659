// Another copy of the program, held at a known point of its work so that a test can run this copy's
// start-up meanwhile, then let it go on:
//
//     held_copy backup BACKUP_FOLDER PREFERENCE_FILE locked|named   make a backup
//     held_copy replace FILE NEW_CONTENT_FILE                       replace FILE, through a named temporary file
//     held_copy cleanup BACKUP_FOLDER                                remove unfinished backups
//
// A writer stops (SIGSTOP) while it has its temporary item: the backup with its folder just made
// ("locked") or finished just before it gets its date ("named"), the replacement with the new
// content written just before the rename. The clean-up stops with the first item it has opened,
// before it takes the item's lock. The stops come from this program's own flock, rename and
// renameat2, in front of the C library's. Exit code 0 when the work succeeded, 1 when it failed, 2
// on a wrong call.
#include "app/PrefsBackup.h"
#include "platform/AtomicFile.h"
#include "platform/FolderItem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>

namespace {

enum class Stop { None, AfterFirstLock, BeforeFirstLock, BeforeNaming, BeforeRename };
Stop gStop = Stop::None;

void stopHere()
{
    gStop = Stop::None;
    raise(SIGSTOP);
}

} // namespace

extern "C" {

int flock(int fd, int operation)
{
    if (gStop == Stop::BeforeFirstLock)
        stopHere();
    const int result = static_cast<int>(syscall(SYS_flock, fd, operation));
    if (gStop == Stop::AfterFirstLock && result == 0)
        stopHere();
    return result;
}

int rename(const char* from, const char* to)
{
    if (gStop == Stop::BeforeRename)
        stopHere();
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (gStop == Stop::BeforeNaming)
        stopHere();
    return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

} // extern "C"

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "backup" && argc == 5) {
        const std::string_view at = argv[4];
        gStop = at == "locked" ? Stop::AfterFirstLock : at == "named" ? Stop::BeforeNaming : Stop::None;
        if (gStop == Stop::None)
            return 2;
        return PrefsBackup::Make(platform::FolderItem(argv[2]), platform::FolderItem(argv[3]), [](int ms) {
                   usleep(static_cast<useconds_t>(ms) * 1000);
               })
            ? 0
            : 1;
    }
    if (mode == "replace" && argc == 4) {
        const auto bytes = platform::FolderItem(argv[3]).ReadAll();
        if (!bytes)
            return 2;
        gStop = Stop::BeforeRename;
        return platform::ReplaceFileAtomically(platform::FolderItem(argv[2]), *bytes,
                                               platform::TemporaryFileKind::Named)
            ? 0
            : 1;
    }
    if (mode == "cleanup" && argc == 3) {
        gStop = Stop::BeforeFirstLock;
        PrefsBackup::RemoveUnfinished(platform::FolderItem(argv[2]));
        return 0;
    }
    return 2;
}
