#pragma once
// Texts that the main page's worker and the restore page's worker share: both check the iTunes
// version and close iTunes and its helper the same way, and must say so in the same words.

#include <string>

namespace WorkerMessages {

/// The worker's one log line of its own: the library's iTunes version beside the expected one. The
/// version is the library's text, so its line breaks are escaped: the entry stays one line.
std::string VersionLogLine(const std::string& version);
/// The three-line refusal of a library whose iTunes version is not exactly the expected one; its
/// last line names the maker's web address without its scheme.
std::string VersionRefusal(const std::string& version);
/// `what`, two blanks, and the request to try again or write to the support address.
std::string Contact(const std::string& what);

} // namespace WorkerMessages
