#pragma once
// The opening steps that the main page's worker and the restore page's worker share.

#include <functional>
#include <optional>
#include <string>

class iTunesClass;

namespace WorkerSteps {

/// Checks the library's iTunes version, closes iTunes and ends its helper, showing each step through
/// `status` and calling `pause` between steps. Answers the text to show when a step fails, or nothing
/// once iTunes and its helper are out of the way.
std::optional<std::string> PrepareiTunes(
    iTunesClass& itunes, const std::function<void(const std::string&)>& status, const std::function<void()>& pause);

} // namespace WorkerSteps
