#pragma once
// A calendar date and time in local time, to the second.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Date {
public:
    /// 1 January 1904, 00:00:00 (the runtime's epoch).
    Date() = default;
    Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static Date Now();

    int Year() const noexcept { return mYear; }
    int Month() const noexcept { return mMonth; }
    int Day() const noexcept { return mDay; }
    int Hour() const noexcept { return mHour; }
    int Minute() const noexcept { return mMinute; }
    int Second() const noexcept { return mSecond; }

    /// "YYYY-MM-DD HH:MM:SS", each field zero-padded (year to four digits).
    std::string SQLDateTime() const;
    /// "YYYY-MM-DD".
    std::string SQLDate() const;
    /// Reads "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD"; false (and no change) when the text is not one
    /// of these or names no real calendar date and time.
    bool SetSQLDateTime(std::string_view text);
    static std::optional<Date> FromSQLDateTime(std::string_view text);

    /// True when the six fields form a real calendar date and time.
    static bool IsValid(int year, int month, int day, int hour, int minute, int second) noexcept;

    /// Seconds since the epoch above, in local time.
    int64_t TotalSeconds() const;
    static Date FromTotalSeconds(int64_t seconds);
    /// Seconds since 1970-01-01 UTC of this local date and time.
    int64_t ToUnixTime() const;
    static Date FromUnixTime(int64_t seconds);

    friend auto operator<=>(const Date&, const Date&) = default;

private:
    int mYear = 1904, mMonth = 1, mDay = 1, mHour = 0, mMinute = 0, mSecond = 0;
};

} // namespace platform
