#pragma once
// Native call stacks rendered into the runtime's mangled form: the qualified name with "." between
// owner and member, then "%", the result type codes (empty: not known from a native frame), "%",
// the parameter type codes; for a member function the object comes first, as "o<Owner>".
//
// Type codes: i1 i2 i4 i8 and u1 u2 u4 u8 for the integers of 8 to 64 bits, f4 float, f8 double,
// b bool, s text (std::string and std::string_view), c platform::Color, o<Name> for a class (also
// through a pointer, std::shared_ptr or std::optional), A1 and a code for a std::vector, & and a
// code for a value type passed by non-const reference. Other types are left out. Names lose the
// `platform::` namespace (the framework's classes have bare names) and their template arguments.
//
// Only the program's own frames are listed: frames of shared libraries (the C library, Qt, the
// C++ runtime) and the library code compiled into the program (std::, boost::, Qt's templates,
// lambdas, platform::detail) are left out, as are functions without external linkage, which the
// dynamic symbol table does not name. The process entry `main` is listed as "% main" and ends the
// list. Whether a qualified function is a member is read from its const qualifier, from its being
// a constructor or destructor, or from the owner having a vtable or type information in the
// program; a member of a class without either is listed without its object.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The current call stack, innermost frame first, skipping `skip` frames above the caller. Leading
/// constructor frames of exception classes (names ending in "Exception") are left out, so an
/// exception's stack starts at the function that made it.
std::vector<std::string> CaptureMangledStack(int skip = 0);

/// The entries for return addresses taken earlier (innermost first, as backtrace() gives them),
/// listed as CaptureMangledStack lists the current stack.
std::vector<std::string> MangledStackOf(const void* const* returnAddresses, std::size_t count);

/// One demangled C++ signature ("ns::Owner::member(int, std::string const&)") in the mangled form;
/// empty for a frame that is not listed (library code, lambdas). `ownerIsClass` says that the
/// qualifier before the last name is a class, so that the function gets its object parameter.
std::string MangleSignature(const std::string& demangled, bool ownerIsClass = false);

/// Gives the frames of one function a fixed entry text in captured stacks. Start-up functions use
/// it to carry the runtime's names of the start-up chain, which no C++ function can spell, so that
/// readable-stack cleaners can drop them.
void NameFrame(const void* function, std::string entry);

template <class R, class... Args>
void NameFrame(R (*function)(Args...), std::string entry)
{
    NameFrame(reinterpret_cast<const void*>(function), std::move(entry));
}

/// Entry texts of the platform's two start-up frames: the function that registers the application
/// object and the one that runs the event loop. The functions that play these parts name their
/// frames with NameFrame.
inline constexpr std::string_view kRegisterApplicationFrame = "_RegisterApplicationObject";
inline constexpr std::string_view kRunEventLoopFrame = "_RunEventLoop";

/// Entry text of the platform's own event loop (Application::Run), which stands under every event
/// handler of a running program, as this program's captured stacks show it.
std::string ApplicationRunFrame();

} // namespace platform
