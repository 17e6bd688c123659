#pragma once
// Native call stacks rendered into the runtime's mangled form: the qualified name with "." between
// owner and member, then "%", the result type codes (empty: not known from a native frame), "%",
// the parameter type codes; for a member function the object comes first, as "o<Owner>".

#include <string>
#include <vector>

namespace platform {

/// The current call stack, innermost frame first, skipping `skip` frames above the caller.
std::vector<std::string> CaptureMangledStack(int skip = 0);

/// One demangled C++ signature ("ns::Owner::member(int, std::string const&)") in the mangled form.
std::string MangleSignature(const std::string& demangled);

} // namespace platform
