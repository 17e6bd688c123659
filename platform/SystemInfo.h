#pragma once
// Facts about the computer that the maker's server is told: an identifier, the processor and the
// installed memory. All calls are synchronous and cheap enough for the event loop.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::SystemInfo {

/// A text that stays the same for one computer and one `application`, derived from the system's
/// machine identifier by a keyed hash, so that the raw identifier never leaves the computer and
/// two programs cannot match their identifiers. 32 upper-case hexadecimal digits.
std::string MachineID(std::string_view application);
/// The processor's marketing name ("Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz"); the processor
/// architecture when the system does not name it.
std::string CPUBrandString();
/// Logical processors available, at least 1.
int32_t ProcessorCount();
/// Installed memory in bytes; 0 when the system does not tell.
double PhysicalRAM();

} // namespace platform::SystemInfo
