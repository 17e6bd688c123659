#pragma once
// The line-end text. Despite the module's name it is the line feed, not the carriage return: the
// library reader builds its section markers with it.

#include <string>

namespace GlobalCR {

/// The one-character line feed (byte 10), made on first use and shared for the rest of the run.
const std::string& cr();

} // namespace GlobalCR
