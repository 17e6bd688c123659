/*
 * Turns a date into text usable as a file name and reads such text back. StringToDate brings both
 * spellings to one form, splits it into six fields and builds a date only once each field and
 * their combination have passed.
 */
#include "frame/DateHelper.h"

#include "platform/ByteString.h"

#include <array>
#include <charconv>

namespace DateHelper {

namespace {

// A field is a whole decimal number: digits only, nothing before or after them.
bool readField(const std::string& text, int& out)
{
    // The digit test is needed because from_chars alone would accept a minus sign.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Fails for a number too big for int, such as 99999999999.
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string DateTimeFilePath(const platform::Date& date) { return platform::ReplaceAll(date.SQLDateTime(), ":", "."); }

std::optional<platform::Date> StringToDate(std::string_view text)
{
    // A date written 2011.06.05 becomes 2011:06:05 here and then fails the split at "-".
    const std::string normal = platform::ReplaceAll(platform::Trim(text), ".", ":");
    const auto parts = platform::Split(normal, " ");
    if (parts.size() != 2)
        return std::nullopt;
    const auto date = platform::Split(parts[0], "-");
    const auto time = platform::Split(parts[1], ":");
    if (date.size() != 3 || time.size() != 3)
        return std::nullopt;

    std::array<int, 6> f{};
    const std::string* fields[6] = {&date[0], &date[1], &date[2], &time[0], &time[1], &time[2]};
    for (size_t i = 0; i < 6; ++i)
        if (!readField(*fields[i], f[i]))
            return std::nullopt;
    if (!platform::Date::IsValid(f[0], f[1], f[2], f[3], f[4], f[5]))
        return std::nullopt;
    return platform::Date(f[0], f[1], f[2], f[3], f[4], f[5]);
}

} // namespace DateHelper
