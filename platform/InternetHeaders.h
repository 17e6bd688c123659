#pragma once
// The header lines of an HTTP request or answer, in the order they were given. Header names
// compare without regard to letter case, as HTTP defines them; values are kept as sent.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class InternetHeaders {
public:
    /// Adds a line, also when one of that name exists.
    void AppendHeader(std::string name, std::string value);
    /// Replaces the value of the first line of that name (dropping any later ones), or adds a line.
    void SetHeader(std::string_view name, std::string value);
    void Delete(std::string_view name);

    /// The value of the first line of that name; "" when there is none.
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;

    size_t Count() const noexcept { return mLines.size(); }
    /// Name and value of line i (0-based).
    const std::string& Name(size_t i) const;
    const std::string& Value(size_t i) const;

private:
    std::vector<std::pair<std::string, std::string>> mLines;
};

} // namespace platform
