/*
 * Converts between numbers and text, and from doubles to integers, without consulting a locale.
 * The plain conversions rest on std::to_chars and std::from_chars, with code around them for
 * signs, blanks and range errors. Format works in stages: it splits the pattern into sections,
 * picks one by the sign of the value, cuts that into prefix, number body and suffix, and then lays
 * the rounded digits into the places. Backslash escapes stay in the text through all the splitting
 * and are resolved only when the literal parts are written.
 */
#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace platform {

namespace {

template <typename T> T saturate(double value) noexcept
{
    // NaN must go first: it fails both range comparisons below, and casting it to an integer is
    // undefined behaviour.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The bounds are compared in double; the upper one is exclusive because max()+1 is exact.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    // For the 64-bit types max() already rounds up to the power of two (2^63 or 2^64), and adding
    // 1.0 leaves it there. For int32_t the bound is 2147483648, so 2147483647.9 truncates to
    // 2147483647 and still passes to the cast.
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (t <= lo)
        return std::numeric_limits<T>::min();
    if (t >= hiExclusive)
        return std::numeric_limits<T>::max();
    return static_cast<T>(t);
}

} // namespace

int32_t ToInt32(double value) noexcept { return saturate<int32_t>(value); }
int64_t ToInt64(double value) noexcept { return saturate<int64_t>(value); }
uint64_t ToUInt64(double value) noexcept { return saturate<uint64_t>(value); }

std::string Str(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buf[64];
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // value, which fits well within 64 characters.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string Str(int64_t value)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

double Val(std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // The scan only finds where the number ends; the conversion itself is left to from_chars,
    // which sees nothing but the accepted characters.
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const auto digits = [&] {
        size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++n;
        }
        return n;
    };
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // A sign or a point alone is no number. Digits on either side of the point are enough, so "5."
    // and ".5" both count.
    if (mantissa == 0)
        return 0.0;
    // The end moves past the exponent only if digits follow it, so "2e" and "2e+" both give 2.
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() > 0)
            end = i;
    }
    std::string_view number = text.substr(start, end - start);
    bool negative = false;
    // from_chars does not accept a leading "+", so the sign is taken off here and applied at the
    // end.
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow; give what the text means instead.
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

bool ParseInt64(std::string_view text, int64_t& out) noexcept
{
    if (text.empty())
        return false;
    const char* first = text.data();
    // The plus is skipped because from_chars rejects it; a lone "+" is left in place and fails
    // there.
    if (*first == '+' && text.size() > 1)
        ++first;
    auto res = std::from_chars(first, text.data() + text.size(), out);
    // The whole text must be used up. For "12x" the result is false although `out` already holds
    // 12, so look at the result before using `out`.
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

std::string FormatFixed(double value, int decimals)
{
    // The largest double has 309 integer digits, which with a sign and a point leaves room for 201
    // decimals.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return Str(value);
    return std::string(buf, res.ptr);
}

} // namespace platform

namespace platform {

namespace {

struct Section {
    std::string prefix, body, suffix; // prefix and suffix with escapes still in place
};

std::vector<std::string> splitSections(std::string_view pattern)
{
    // Starts with one empty section, so the caller can read sections[0] even for an empty pattern.
    std::vector<std::string> sections(1);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            // The backslash is kept with its character, so "\;" does not split here and a later
            // step can still tell an escaped mark from a real one.
            sections.back() += pattern.substr(i, 2);
            ++i;
        } else if (pattern[i] == ';') {
            sections.emplace_back();
        } else {
            sections.back() += pattern[i];
        }
    }
    return sections;
}

// The number body is the first run of "#0.," that holds a digit place or the point.
Section splitSection(const std::string& text)
{
    const auto isPlace = [](char c) { return c == '#' || c == '0' || c == '.' || c == ','; };
    Section s;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            s.prefix += text.substr(i, 2);
            i += 2;
            continue;
        }
        // A comma does not start the body, only continues it. For "$#,##0.00 EUR" the prefix is
        // "$", the body "#,##0.00" and the suffix " EUR".
        if (text[i] == '#' || text[i] == '0' || text[i] == '.')
            break;
        s.prefix += text[i++];
    }
    while (i < text.size() && isPlace(text[i]))
        s.body += text[i++];
    s.suffix = text.substr(i);
    return s;
}

bool hasMark(const std::string& text, char mark)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over the escaped character, so "\%" does not count as a percent mark.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == mark)
            return true;
    }
    return false;
}

// Literal text with the sign marks resolved.
std::string literal(const std::string& text, bool negative)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            out += text[++i];
        else if (text[i] == '+')
            out += negative ? '-' : '+';
        else if (text[i] == '-')
            out += negative ? "-" : "";
        else
            out += text[i];
    }
    return out;
}

} // namespace

std::string Format(double value, std::string_view pattern)
{
    if (std::isnan(value) || std::isinf(value))
        return Str(value);
    const std::vector<std::string> sections = splitSections(pattern);
    std::string chosen = sections[0];
    bool signShown = true;
    // An empty second section is passed over, and the first one then serves negative values too.
    // With "0;(0)" the value -5 becomes 5 and is shown as "(5)".
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        chosen = sections[1];
        value = -value;
        signShown = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        chosen = sections[2];
    }
    const Section s = splitSection(chosen);
    // Scaling has to come before the digits are made, so that rounding applies to the percentage:
    // 0.1256 with "0.0%" gives "12.6%".
    if (hasMark(s.prefix, '%') || hasMark(s.suffix, '%'))
        value *= 100;

    const size_t point = s.body.find('.');
    const std::string intPlaces = s.body.substr(0, point);
    const std::string fracPlaces = point == std::string::npos ? std::string() : s.body.substr(point + 1);
    size_t minInt = 0, maxFrac = 0, minFrac = 0;
    for (char c : intPlaces)
        minInt += c == '0';
    for (char c : fracPlaces) {
        if (c == '#' || c == '0')
            ++maxFrac;
        // Everything up to the last "0" place has to be shown, so ".0#0" needs three digits even
        // though one place is "#".
        if (c == '0')
            minFrac = maxFrac;
    }

    // Leaves room for the 309 integer digits of the largest double, the point and the requested
    // places, so the conversion always fits.
    std::string digits(330 + maxFrac, '\0');
    auto res = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value),
                             std::chars_format::fixed, static_cast<int>(maxFrac));
    digits.resize(static_cast<size_t>(res.ptr - digits.data()));
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
    // The sign is judged on the rounded digits: -0.001 with "0.00" comes out as "0.00", without a
    // minus.
    const bool negative = signShown && value < 0 && digits.find_first_of("123456789") != std::string::npos;

    // All leading zeros go, even a lone one, and the "0" places put back what they require. So 0.5
    // is ".5" with "#.##" but "0.5" with "0.##".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() < minInt)
        whole.insert(0, minInt - whole.size(), '0');
    while (fraction.size() > minFrac && fraction.back() == '0')
        fraction.pop_back();
    if (intPlaces.find(',') != std::string::npos) {
        // Goes from right to left so that earlier insertions do not shift later ones: 1234567
        // becomes "1234,567" and then "1,234,567".
        for (size_t i = whole.size(); i > 3; i -= 3)
            whole.insert(i - 3, 1, ',');
    }

    std::string out;
    // The automatic minus is left out when the pattern has an unescaped sign mark, because
    // literal() resolves the mark.
    if (negative && !hasMark(s.prefix, '+') && !hasMark(s.prefix, '-') && !hasMark(s.suffix, '+')
        && !hasMark(s.suffix, '-'))
        out += '-';
    out += literal(s.prefix, negative);
    // A section without digit places shows only its literal text, which lets a zero section read
    // "none".
    if (!s.body.empty()) {
        out += whole;
        if (!fraction.empty())
            out += '.' + fraction;
    }
    out += literal(s.suffix, negative);
    return out;
}

} // namespace platform
