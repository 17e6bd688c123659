#include "platform/StackTrace.h"

namespace platform {

std::vector<std::string> CaptureMangledStack(int /*skip*/) { return {}; }

std::string MangleSignature(const std::string& demangled) { return demangled; }

} // namespace platform
