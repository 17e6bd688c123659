#pragma once
// Opening a file to write that may or may not be there yet (a log appended to, a download, a copy).
// A name may be taken by a link: an ordinary user's write goes to the file that a link names, as it
// always has, but nothing is ever made through a link that names no file, and the system's root
// (platform/RootsOwn.h) writes through no link at all. Blocking; any thread.

#include <string>
#include <sys/types.h>

namespace platform {

/// open(2) of `path` for writing with `flags`: an existing file is opened as it is (without O_CREAT;
/// O_TRUNC and O_APPEND as given); where there is none, a new one is made with the permission bits
/// `mode` as open gives them. With O_EXCL only a new file is made. A link at the name is followed to
/// an existing file, except by the system's root, where it is a failed open (ELOOP); a link to
/// nothing makes nothing (EEXIST). -1 with errno on failure.
int OpenToWrite(const std::string& path, int flags, mode_t mode = 0666);

} // namespace platform
