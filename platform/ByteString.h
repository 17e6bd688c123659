#pragma once
// Text helpers on byte strings (std::string holding UTF-8 or raw bytes). Where the program counts
// positions from 1, these do too: position 0 means "not found".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// 1-based position of `find` in `text` at or after the 1-based `start`; 0 when absent.
/// Exact, case-sensitive byte comparison. An empty `find` gives 0.
size_t InStr(size_t start, std::string_view text, std::string_view find) noexcept;
inline size_t InStr(std::string_view text, std::string_view find) noexcept { return InStr(1, text, find); }

/// `length` bytes from the 1-based `start`, clipped to the text. A start of 0 counts as 1.
std::string Mid(std::string_view text, size_t start, size_t length = std::string_view::npos);
std::string Left(std::string_view text, size_t count);
std::string Right(std::string_view text, size_t count);

/// The text split at every `separator`; an empty text gives one empty field.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
/// Number of fields of Split (an empty text has one field; an empty separator gives 1).
size_t CountFields(std::string_view text, std::string_view separator);
/// The 1-based field `n` of Split, or "" when there is none.
std::string NthField(std::string_view text, std::string_view separator, size_t n);

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
/// Replaces the first occurrence only.
std::string Replace(std::string_view text, std::string_view find, std::string_view with);

/// Removes blanks, tabs, carriage returns and line feeds at both ends.
std::string Trim(std::string_view text);

std::string Join(const std::vector<std::string>& parts, std::string_view separator);

bool StartsWith(std::string_view text, std::string_view prefix) noexcept;
bool EndsWith(std::string_view text, std::string_view suffix) noexcept;

/// Appends the UTF-8 form of `codePoint` (1 to 4 bytes); callers check that it is a scalar value.
void AppendUTF8(std::string& out, uint32_t codePoint);

} // namespace platform
