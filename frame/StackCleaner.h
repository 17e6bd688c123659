#pragma once
// Readable stack traces: turns the mangled entries of an exception's call stack
// ("AppVMK.Event_UnhandledException%b%o<AppVMK>o<RuntimeException>") into signatures in the
// program's own notation ("Function AppVMK.Event_UnhandledException( RuntimeException ) as
// boolean"), leaving out the start-up chain, the platform's event loop and entries without type
// information. Pure text work without state; it yields to the cooperative scheduler as it goes.

#include "platform/Exceptions.h"

#include <string>
#include <vector>

namespace StackCleaner {

/// The readable lines for the entries of the exception's call stack, in the stack's order;
/// entries that clean to nothing are left out.
std::vector<std::string> CleanStack(const platform::RuntimeException& error);

/// The readable signature of one entry, or "" for a start-up frame or an entry with fewer than
/// three "%"-separated fields.
std::string CleanMangledFunction(const std::string& entry);

/// The readable types for a text of type codes, in order. Codes that are not shown (variants,
/// pointers, structures) give nothing.
std::vector<std::string> ParseParams(const std::string& codes);

/// The entries that CleanMangledFunction drops by name: the start-up chain and the platform's event
/// loop (Application.Run), which stand under every frame of interest.
const std::vector<std::string>& StartupFrames();

} // namespace StackCleaner
