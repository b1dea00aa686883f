#pragma once
// The game's one wall clock. Every date the game stores or compares (reminder due times, first
// launch, analytics stamps) reads it, so a run started at a chosen instant (`--now`) sees that
// instant and then advances with its frames: tests can land on exact hours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Clock {
public:
    // Unix milliseconds, UTC.
    static int64_t UtcNowMilliseconds();
    // From now on the clock reads `unixMs` and advances with the unscaled frame time.
    static void Override(int64_t unixMs);
    static void ClearOverride();
    static bool Overridden() { return overridden_; }

    // "2027-03-14T10:00:00Z" (seconds and a fraction optional, "Z" or "+hh:mm"/"-hh:mm"); nothing
    // for any other text or a date out of the years 1970..9999.
    static std::optional<int64_t> ParseIso8601(std::string_view text);
    // "2027-03-14T10:00:00Z"; whole seconds.
    static std::string FormatIso8601(int64_t unixMs);

    // The en-US general date and time form, "3/14/2024 5:07:09 PM", as a UTC reading.
    static std::string FormatUsGeneral(int64_t unixMs);
    static std::optional<int64_t> ParseUsGeneral(std::string_view text);

    // Civil date helpers on the proleptic Gregorian calendar.
    static int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
    static void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

private:
    static inline bool overridden_ = false;
    static inline int64_t base_ = 0;
    static inline double anchorSeconds_ = 0;
};

} // namespace engine
