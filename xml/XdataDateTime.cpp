// Date-times as day counts from 1899-12-30, and their "yyyy-mm-dd hh:nn:ss" text.
#include "xml/XdataNumbers.h"
#include "xml/XdataText.h"
#include "xml/lumoxmldata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The serial day of 1970-01-01 counted from the 1899-12-30 epoch; adding it turns DaysFromCivil
// results into serial days.
constexpr int64_t kDaysFrom1899To1970 = 25569;
// Serials from kFirstDay to kLastDay are the ones that format as years 1 to 9999.
constexpr double kFirstDay = -693593; // 0001-01-01
constexpr double kLastDay = 2958465;  // 9999-12-31

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is made to start in March so that the leap day comes last. For example, 1970-01-01
    // is day 306 of the year begun 1969-03-01, which is yoe 369 of era 4, giving 584388 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // The inverse of DaysFromCivil: it shifts to a base of 0000-03-01, peels off 400-year eras,
    // then years within the era, then the March-based month and day.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The leap-day corrections keep yoe within 0 to 399 even on the last day of an era: doe 146096
    // gives 145999 / 365 = 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// One or more ASCII digits only, read as a 16-bit number. A date part is stricter than the
// integer reader, which would also take blanks in front, a sign or hexadecimal after "$".
bool ReadPart(std::string_view s, unsigned& v) {
    int32_t n = 0;
    if (s.empty() ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !XdataTryStrToInt(s, n) || n > 0xFFFF) {
        return false;
    }
    v = static_cast<unsigned>(n);
    return true;
}

int TimePart(std::string_view time, size_t from) {
    // Unlike ReadPart, the integer reader is used as it stands, so ' 5' or '+5' is taken as a time
    // part; a missing part is empty and throws.
    const std::string_view part = from < time.size() ? time.substr(from, 2) : std::string_view();
    int32_t v = 0;
    if (!XdataTryStrToInt(part, v)) {
        throw ExmlConvertError("'" + std::string(part) + "' is not a valid integer value");
    }
    return v;
}

} // namespace

std::string XdataDateTimeToStr(double d) {
    // Only the days of the years 1 to 9999 have a four-digit text (NaN fails the test too).
    if (!(d > kFirstDay - 1 && d < kLastDay + 1)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", d);
        throw ExmlConvertError(std::string("Invalid date-time value ") + text);
    }
    const double whole = std::trunc(d);
    // The fraction is rounded to milliseconds. fabs makes a negative serial's fraction count
    // forward from midnight, so -1.25 reads as 06:00 on day -1. A fraction that rounds up to a
    // full day is clamped to the day's last millisecond instead of rolling over the date.
    int64_t ms = std::llround(std::fabs(d - whole) * 86400000.0);
    if (ms >= 86400000) {
        ms = 86399999;
    }
    int64_t y = 0;
    unsigned m = 0;
    unsigned day = 0;
    // The date comes from the truncated whole part alone.
    CivilFromDays(static_cast<int64_t>(whole) - kDaysFrom1899To1970, y, m, day);
    const int64_t secs = ms / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m,
                  day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    return buf;
}

double XdataStrToDateTime(const std::string& text, bool& ok) {
    ok = false;
    if (text.empty()) {
        return 0;
    }
    const std::string_view s = text;
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    std::string_view time;
    // Text containing '/' is read as month/day/year, with an optional time after the first blank;
    // any other text must be exactly yyyy-mm-dd hh:nn:ss.
    if (const size_t s1 = s.find('/'); s1 != std::string_view::npos) {
        const size_t s2 = s.find('/', s1 + 1);
        if (s2 == std::string_view::npos) {
            return 0;
        }
        const size_t blank = s.find(' ', s2 + 1);
        // With no blank, blank is npos and the length wraps around, so substr takes the rest of
        // the text as the year.
        const std::string_view yearText = s.substr(s2 + 1, blank - (s2 + 1));
        if (!ReadPart(s.substr(0, s1), month) || !ReadPart(s.substr(s1 + 1, s2 - s1 - 1), day) ||
            !ReadPart(yearText, year)) {
            return 0;
        }
        time = blank == std::string_view::npos ? std::string_view()
                                               : XdataTrimBlanks(s.substr(blank + 1));
    } else {
        if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
            s[16] != ':') {
            return 0;
        }
        if (!ReadPart(s.substr(0, 4), year) || !ReadPart(s.substr(5, 2), month) ||
            !ReadPart(s.substr(8, 2), day)) {
            return 0;
        }
        time = s.substr(11, 8);
    }
    // A part out of its plain range only fails with ok false, while a day the month lacks, or a
    // year above 9999, throws. For example 2023-02-32 just fails, but 2023-02-29 throws.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year == 0) {
        return 0;
    }
    if (year > 9999 || day > DaysInMonth(year, month)) {
        throw ExmlConvertError("Invalid argument to date encode");
    }
    // For example 2000-01-01: DaysFromCivil gives 10957, and adding 25569 makes serial 36526.
    double result = static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1899To1970);
    if (!time.empty()) {
        const int h = TimePart(time, 0);
        const int n = TimePart(time, 3);
        const int sec = TimePart(time, 6);
        if (h < 0 || h > 23 || n < 0 || n > 59 || sec < 0 || sec > 59) {
            throw ExmlConvertError("Invalid argument to time encode");
        }
        // 12:00:00 gives 0.5; on serial -1 the result is -1.5, which XdataDateTimeToStr reads back
        // as 12:00 on day -1.
        const double fraction = (h * 3600 + n * 60 + sec) / 86400.0;
        // Before the epoch day the fraction still counts forward from midnight.
        result = result < 0 ? result - fraction : result + fraction;
    }
    ok = true;
    return result;
}
