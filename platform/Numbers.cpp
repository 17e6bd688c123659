#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

namespace {

template <typename T> T saturate(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The bounds are compared in double; the upper one is exclusive because max()+1 is exact.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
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
    if (mantissa == 0)
        return 0.0;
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
    if (*first == '+' && text.size() > 1)
        ++first;
    auto res = std::from_chars(first, text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

std::string FormatFixed(double value, int decimals)
{
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return Str(value);
    return std::string(buf, res.ptr);
}

} // namespace platform
