#pragma once
// Where exceptions were thrown. Every throw of the process, the program's own and those inside the
// C++ library (std::out_of_range from at(), std::bad_alloc, conversion and filesystem errors), goes
// through the C++ runtime's __cxa_throw; the platform stands in front of it and keeps the return
// addresses of the throw with the thrown object until the runtime destroys that object. The record
// belongs to the object, not to the OS thread, so an exception kept in an exception_ptr, or caught
// by a cooperative thread after other threads ran and threw, still has its own stack.
//
// Only on Linux, where the program's definition of __cxa_throw takes the place of the runtime's;
// elsewhere nothing is recorded and ThrowSiteStack answers nothing.

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace platform {

/// The call stack where `exception` was thrown, innermost first, in CaptureMangledStack's form
/// (StackTrace.h); empty when it is not known, as for an exception made without a throw
/// (std::make_exception_ptr). Cheap to ask; the rendering happens here, not at the throw.
std::vector<std::string> ThrowSiteStack(const std::exception& exception);

/// How many thrown objects have their throw site kept now: those not yet destroyed.
std::size_t KeptThrowSites();

} // namespace platform
