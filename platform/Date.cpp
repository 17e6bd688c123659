/*
 * Keeps a calendar date and time as plain fields and converts them to and from SQL text, Unix time
 * and a count of seconds since 1904. Qt does the calendar arithmetic. Unix times pass through the
 * computer's local time zone, so their result depends on its setting, while the 1904 count uses
 * the fields as they stand. Results from Qt go through the checking constructor in fromQt, so a
 * moment outside the years 1 to 9999 throws.
 */
#include "platform/Date.h"

#include "platform/Exceptions.h"

#include <QDateTime>
#include <QTimeZone>

#include <charconv>

namespace platform {

namespace {

QDateTime toQt(const Date& d)
{
    return QDateTime(QDate(d.Year(), d.Month(), d.Day()), QTime(d.Hour(), d.Minute(), d.Second()), Qt::LocalTime);
}

// Takes the fields as `t` shows them in its own time zone and converts nothing; FromTotalSeconds
// relies on this.
Date fromQt(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return Date(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second());
}

void put(std::string& out, int value, int width)
{
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
    if (value < 0)
        out.push_back('-');
    // Pads with zeros to `width` digits, not counting a minus sign: 5 in width 2 gives "05".
    // Longer numbers are not cut.
    for (int pad = width - static_cast<int>(res.ptr - buf); pad > 0; --pad)
        out.push_back('0');
    out.append(buf, res.ptr);
}

bool field(std::string_view text, size_t at, size_t width, int& out)
{
    if (at + width > text.size())
        return false;
    // from_chars would accept a minus sign and stop quietly at the first other character, so all
    // places are checked as digits first. That is why its result needs no check.
    for (size_t i = at; i < at + width; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

} // namespace

Date::Date(int year, int month, int day, int hour, int minute, int second)
    : mYear(year), mMonth(month), mDay(day), mHour(hour), mMinute(minute), mSecond(second)
{
    if (!IsValid(year, month, day, hour, minute, second))
        throw OutOfBoundsException("Date fields out of range");
}

Date Date::Now() { return fromQt(QDateTime::currentDateTime()); }

bool Date::IsValid(int year, int month, int day, int hour, int minute, int second) noexcept
{
    // The year limits keep the year within the four digits of the SQL form. QTime allows seconds
    // only up to 59, so a leap second is refused.
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second);
}

// Fixed widths make the text sort in date order and give the exact 10 characters that
// FromSQLDateTime expects.
std::string Date::SQLDate() const
{
    std::string out;
    put(out, mYear, 4);
    out.push_back('-');
    put(out, mMonth, 2);
    out.push_back('-');
    put(out, mDay, 2);
    return out;
}

std::string Date::SQLDateTime() const
{
    std::string out = SQLDate();
    out.push_back(' ');
    put(out, mHour, 2);
    out.push_back(':');
    put(out, mMinute, 2);
    out.push_back(':');
    put(out, mSecond, 2);
    return out;
}

std::optional<Date> Date::FromSQLDateTime(std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Only "YYYY-MM-DD" (10) and "YYYY-MM-DD HH:MM:SS" (19) fit, so the fixed indexes below stay
    // inside the text. A date alone means midnight, as the time fields keep their 0.
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (!field(text, 0, 4, y) || text[4] != '-' || !field(text, 5, 2, mo) || text[7] != '-' || !field(text, 8, 2, d))
        return std::nullopt;
    if (text.size() == 19
        && (text[10] != ' ' || !field(text, 11, 2, h) || text[13] != ':' || !field(text, 14, 2, mi) || text[16] != ':'
            || !field(text, 17, 2, s)))
        return std::nullopt;
    // Tested here so that a well-formed but impossible date such as 2023-02-30 gives none, where
    // the constructor would throw.
    if (!IsValid(y, mo, d, h, mi, s))
        return std::nullopt;
    return Date(y, mo, d, h, mi, s);
}

bool Date::SetSQLDateTime(std::string_view text)
{
    auto parsed = FromSQLDateTime(text);
    // On text that does not parse, the object keeps its old value.
    if (!parsed)
        return false;
    *this = *parsed;
    return true;
}

int64_t Date::ToUnixTime() const { return toQt(*this).toSecsSinceEpoch(); }

Date Date::FromUnixTime(int64_t seconds) { return fromQt(QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)); }

int64_t Date::TotalSeconds() const
{
    // Wall-clock seconds, so that the value does not jump with daylight saving time.
    const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0, 0), Qt::UTC);
    // Marking the fields as UTC gives every day 86400 seconds: 1904-01-02 00:00:00 gives 86400,
    // and dates before 1904 give negative counts.
    const QDateTime self(QDate(mYear, mMonth, mDay), QTime(mHour, mMinute, mSecond), Qt::UTC);
    return epoch.secsTo(self);
}

Date Date::FromTotalSeconds(int64_t seconds)
{
    const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0, 0), Qt::UTC);
    // The sum stays in UTC and its fields are taken over unchanged, which makes this the exact
    // inverse of TotalSeconds.
    return fromQt(epoch.addSecs(seconds));
}

} // namespace platform
