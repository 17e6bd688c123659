#pragma once
// The file date-time text ("2011-06-05 14.03.09") that names backups, logs and archives, and its reverse.

#include "platform/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace DateHelper {

/// The SQL date-time with every ":" replaced by ".".
std::string DateTimeFilePath(const platform::Date& date);
/// Reads the file form and the plain SQL form (blanks around are ignored); none for text that is
/// not of that form or whose fields are not numbers naming a real date and time.
std::optional<platform::Date> StringToDate(std::string_view text);

} // namespace DateHelper
