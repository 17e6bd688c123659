/*
 * Keeps header lines in one vector, so order and duplicates survive. Lookups by name scan from the
 * front and compare through sameName; lookups by index throw when out of range. The references
 * these return point into the vector and hold only until the lines change.
 */
#include "platform/InternetHeaders.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace platform {

namespace {

bool sameName(std::string_view a, std::string_view b) noexcept
{
    // Folds A to Z only, independent of the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
        return lower(x) == lower(y);
    });
}

} // namespace

void InternetHeaders::AppendHeader(std::string name, std::string value)
{
    mLines.emplace_back(std::move(name), std::move(value));
}

void InternetHeaders::SetHeader(std::string_view name, std::string value)
{
    auto it = std::find_if(mLines.begin(), mLines.end(), [&](const auto& l) { return sameName(l.first, name); });
    if (it == mLines.end()) {
        mLines.emplace_back(std::string(name), std::move(value));
        return;
    }
    // The first match keeps its place and its spelling of the name. The search for duplicates
    // starts after it, so it survives the erase.
    it->second = std::move(value);
    mLines.erase(std::remove_if(std::next(it), mLines.end(), [&](const auto& l) { return sameName(l.first, name); }),
                 mLines.end());
}

void InternetHeaders::Delete(std::string_view name)
{
    mLines.erase(std::remove_if(mLines.begin(), mLines.end(), [&](const auto& l) { return sameName(l.first, name); }),
                 mLines.end());
}

std::string InternetHeaders::Value(std::string_view name) const
{
    for (const auto& l : mLines)
        if (sameName(l.first, name))
            return l.second;
    // An empty result may also be a header with an empty value; Has tells them apart.
    return {};
}

bool InternetHeaders::Has(std::string_view name) const
{
    return std::any_of(mLines.begin(), mLines.end(), [&](const auto& l) { return sameName(l.first, name); });
}

const std::string& InternetHeaders::Name(size_t i) const
{
    if (i >= mLines.size())
        throw OutOfBoundsException("Header index out of range");
    return mLines[i].first;
}

const std::string& InternetHeaders::Value(size_t i) const
{
    if (i >= mLines.size())
        throw OutOfBoundsException("Header index out of range");
    return mLines[i].second;
}

} // namespace platform
