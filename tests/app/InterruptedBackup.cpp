// Makes one backup of the iTunes preference file as the main page's worker does, in a process whose
// files may not grow past a given size: the kernel ends it (SIGXFSZ, no core) in the middle of
// writing the copy, with no chance to clean up, as kill -9 would.
//
//     interrupted_backup BACKUP_FOLDER PREFERENCE_FILE LIMIT_BYTES
//
// Exit code 0 when the backup was made after all, 1 when it failed, 2 on a wrong call.
#include "app/PrefsBackup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t bytes = std::strtoull(argv[3], nullptr, 10);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    std::signal(SIGXFSZ, SIG_DFL);
    const bool made = PrefsBackup::Make(platform::FolderItem(argv[1]), platform::FolderItem(argv[2]),
                                        [](int ms) { usleep(static_cast<useconds_t>(ms) * 1000); });
    return made ? 0 : 1;
}
