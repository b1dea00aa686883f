/*
 * Gives the current UTC time as Unix milliseconds and converts such instants to and from two text
 * forms. Both parsers walk the text with one moving position and pass the numbers to Compose,
 * which checks their ranges and counts days through DaysFromCivil. The formatters go the other
 * way, through Split and CivilFromDays. The time comes from the system clock until Override stores
 * a base instant and an anchor; from then on it is the base plus the unscaled frame time gone by
 * since the anchor.
 */
#include "engine/time/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/time/Time.h"

namespace engine {

namespace {
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMinYear = 1970;
constexpr int64_t kMaxYear = 9999;

// Reads an unsigned decimal of 1..maxDigits digits at `pos`.
bool Digits(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int64_t& out) {
    // Stops at maxDigits even if more digits follow, so "123" where two are wanted fails at the
    // caller's next separator or end check. pos may have moved on failure; the callers give up at
    // once.
    size_t n = 0;
    out = 0;
    while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        out = out * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}
bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}
// month must be 1..12, since it indexes the table; Compose checks it first.
unsigned DaysInMonth(int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}
std::optional<int64_t> Compose(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                               int64_t second, int64_t ms) {
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > DaysInMonth(year, static_cast<unsigned>(month))) return std::nullopt;
    // Only upper bounds are needed, because Digits cannot yield a negative number. A leap second
    // (60) is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const int64_t days = Clock::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}
struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second;
};
Civil Split(int64_t unixMs) {
    int64_t days = unixMs / kMsPerDay;
    int64_t rest = unixMs % kMsPerDay;
    // Division rounds toward zero, so instants before 1970 need a step down: -1 gives day 0 and
    // rest -1, corrected to day -1 and rest 86399999, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    Civil c{};
    Clock::CivilFromDays(days, c.year, c.month, c.day);
    const int64_t seconds = rest / 1000;
    c.hour = static_cast<unsigned>(seconds / 3600);
    c.minute = static_cast<unsigned>(seconds / 60 % 60);
    c.second = static_cast<unsigned>(seconds % 60);
    return c;
}
double FrameStartSeconds() {
    // BeginFrame has already added this frame's delta to the total, so taking it off gives the
    // frame's start. The delta is a float and may round up past the total in the first frame,
    // hence the floor at 0.
    const double start = Time::unscaledTimeSinceStart() - static_cast<double>(Time::unscaledDeltaTime());
    return start > 0 ? start : 0;
}
} // namespace

int64_t Clock::DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For March and later, -3 wraps as unsigned and the sum wraps back: March is 0, February 11.
    // For 1970-01-01 this gives doy 306 and doe 135080; with era 4 the total is 719468, so the
    // result is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void Clock::CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing. Without this, day 1460 (a 29
    // February) would give 1460 / 365 = 4 instead of 1459 / 365 = 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

int64_t Clock::UtcNowMilliseconds() {
    if (overridden_) {
        // A frame reads the instant it began, so everything in the first frame reads the instant given.
        const double frameStart = FrameStartSeconds();
        // BeginFrame caps a frame at a third of a second, so a long hitch moves the overridden
        // clock by no more than that.
        const double elapsed = frameStart - anchorSeconds_;
        // Inside the frame that set it, the instant itself.
        if (elapsed < 0) return base_;
        return base_ + static_cast<int64_t>(std::llround(elapsed * 1000.0));
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Clock::Override(int64_t unixMs) {
    overridden_ = true;
    base_ = unixMs;
    // The next frame begins at the current unscaled time.
    anchorSeconds_ = Time::unscaledTimeSinceStart();
}

void Clock::ClearOverride() { overridden_ = false; }

std::optional<int64_t> Clock::ParseIso8601(std::string_view s) {
    size_t p = 0;
    int64_t year, month, day, hour, minute, second = 0, ms = 0;
    if (!Digits(s, p, 4, 4, year) || !Expect(s, p, '-') || !Digits(s, p, 2, 2, month) || !Expect(s, p, '-') ||
        !Digits(s, p, 2, 2, day))
        return std::nullopt;
    if (p >= s.size() || (s[p] != 'T' && s[p] != 't' && s[p] != ' ')) return std::nullopt;
    ++p;
    if (!Digits(s, p, 2, 2, hour) || !Expect(s, p, ':') || !Digits(s, p, 2, 2, minute)) return std::nullopt;
    if (p < s.size() && s[p] == ':') {
        ++p;
        if (!Digits(s, p, 2, 2, second)) return std::nullopt;
        if (p < s.size() && s[p] == '.') {
            ++p;
            int64_t fraction = 0;
            const size_t start = p;
            if (!Digits(s, p, 1, 9, fraction)) return std::nullopt;
            // Brings the fraction to three digits: ".5" becomes 500, and ".123456" is cut, not
            // rounded, to 123.
            for (size_t n = p - start; n < 3; ++n) fraction *= 10;
            for (size_t n = p - start; n > 3; --n) fraction /= 10;
            ms = fraction;
        }
    }
    int64_t offsetMinutes = 0;
    if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
        ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        const int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int64_t oh, om;
        if (!Digits(s, p, 2, 2, oh) || !Expect(s, p, ':') || !Digits(s, p, 2, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;  // a wall-clock reading without its zone is ambiguous
    }
    if (p != s.size()) return std::nullopt;
    const auto local = Compose(year, month, day, hour, minute, second, ms);
    if (!local) return std::nullopt;
    // The text gives local time, so the offset is taken off: 12:00+02:00 is 10:00 UTC.
    return *local - offsetMinutes * 60000;
}

std::string Clock::FormatIso8601(int64_t unixMs) {
    const Civil c = Split(unixMs);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
    return buf;
}

std::string Clock::FormatUsGeneral(int64_t unixMs) {
    const Civil c = Split(unixMs);
    // Hours 0 and 12 both show as 12; 13 shows as 1.
    const unsigned hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u/%u/%lld %u:%02u:%02u %s", c.month, c.day, static_cast<long long>(c.year), hour12,
                  c.minute, c.second, c.hour < 12 ? "AM" : "PM");
    return buf;
}

std::optional<int64_t> Clock::ParseUsGeneral(std::string_view s) {
    size_t p = 0;
    int64_t month, day, year, hour, minute, second;
    if (!Digits(s, p, 1, 2, month) || !Expect(s, p, '/') || !Digits(s, p, 1, 2, day) || !Expect(s, p, '/') ||
        !Digits(s, p, 4, 4, year) || !Expect(s, p, ' ') || !Digits(s, p, 1, 2, hour) || !Expect(s, p, ':') ||
        !Digits(s, p, 2, 2, minute) || !Expect(s, p, ':') || !Digits(s, p, 2, 2, second) || !Expect(s, p, ' '))
        return std::nullopt;
    const std::string_view marker = s.substr(p);
    if (marker != "AM" && marker != "PM") return std::nullopt;
    if (hour < 1 || hour > 12) return std::nullopt;
    // Relies on the 1..12 check above: 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17.
    hour = hour % 12 + (marker == "PM" ? 12 : 0);
    return Compose(year, month, day, hour, minute, second, 0);
}

} // namespace engine
