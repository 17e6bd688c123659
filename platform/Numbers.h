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

} // namespace platform
