#pragma once
// Other processes by name: whether one runs, and asking one to end. How a process is ended follows
// the system version (SystemInformation.MacOSVersionGeneral): on 10.6 "killall NAME" from the PATH,
// on 10.4 and 10.5 a quit request to the process, on any other version nothing at all. Nothing here
// waits for a process to go; the callers poll. Blocking, on the calling thread.

#include <string>

namespace ProcessManager {

/// Readies the means of testing and ending processes once per run (start-up calls it). The
/// platform needs no preparation, so this only records that it ran.
void Precompile();
/// True once Precompile has run.
bool IsPrecompiled();
/// Whether a live process of exactly this name exists. A test that fails answers false.
bool IsProcessRunning(const std::string& name);
/// Asks every process of exactly this name to end and returns at once; the outcome is not read.
void KillProcess(const std::string& name);

} // namespace ProcessManager
