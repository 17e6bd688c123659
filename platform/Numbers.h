#pragma once
// Number conversions shared by the whole program. None of them depends on the user's locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The one Double-to-integer rule: truncate toward zero, saturate at the target's range, NaN gives 0.
int32_t ToInt32(double value) noexcept;
int64_t ToInt64(double value) noexcept;
uint64_t ToUInt64(double value) noexcept;

/// Shortest text that reads back as the same Double; integral values carry no ".0".
std::string Str(double value);
std::string Str(int64_t value);
inline std::string Str(int32_t value) { return Str(static_cast<int64_t>(value)); }

/// The leading decimal number of a text: optional blanks, sign, digits, fraction, exponent.
/// Anything else ends the number; no number at all gives 0.
double Val(std::string_view text) noexcept;

/// Whole-text decimal integer; nothing for empty text, other characters or overflow.
bool ParseInt64(std::string_view text, int64_t& out) noexcept;

/// `value` with exactly `decimals` digits after the point ("3.14"), never in exponent form.
std::string FormatFixed(double value, int decimals);

/// The number laid out by a pattern, never by the user's locale. "#" is a digit shown when needed,
/// "0" a digit always shown, "." the decimal point, "," groups the integer digits by three, "%"
/// shows the value times 100, "+" stands for the sign ("+" or "-"), "-" for a minus sign when the
/// value is negative, and a backslash takes the next character as it is; other characters stand as
/// they are. Up to three sections separated by ";" serve positive, negative and zero values; the
/// negative section shows the number without its sign. The fraction is rounded to the places the
/// pattern has after the point, and trailing zeros in "#" places are dropped (the point too, when no
/// fraction digit is left). A negative value whose section has no sign character gets a leading
/// "-". NaN gives "NaN", infinities "INF" and "-INF".
std::string Format(double value, std::string_view pattern);

} // namespace platform
