// The base of the catalogue of Czech user texts: dates and times, durations,
// numbers, money, lists, plural forms and the words that name a merge request
// and a forge. The texts of each area live in their own labels_<topic>.h.
//
// Every function computes its text from its arguments alone; texts that depend
// on the time take `now` and, for clock texts, the calendar. The only state is
// the shared cache of date formatters.
#pragma once

#include "core/date.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::Labels {

// A date formatter for one pattern in the locale "cs_CZ", one calendar and its
// time zone. Safe to use from several threads.
class DateFormatter {
public:
    DateFormatter(std::string pattern, const Calendar& calendar);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string format(Date date) const;

    const std::string& pattern() const { return pattern_; }

private:
    struct Impl;
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

// The one cache of date formatters: creating a formatter is costly, so one is
// made per pattern, calendar and time zone and kept for the life of the
// process. Entries are never removed.
class FormatterCache {
public:
    // The process-wide cache.
    static FormatterCache& shared();

    // The formatter for the pattern in the calendar and its zone, created on
    // first use. Two threads asking for the same key get the same formatter.
    std::shared_ptr<const DateFormatter> formatter(std::string_view pattern, const Calendar& calendar);

    // Number of formatters made so far.
    std::size_t size() const;

    // "<pattern>|<calendar id>|<zone id>".
    static std::string key(std::string_view pattern, const Calendar& calendar);

private:
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<const DateFormatter>, std::less<>> formatters_;
};

// The date in the pattern (ICU date-format pattern, locale "cs_CZ") through the
// shared cache. Every clock text of the catalogue goes through here.
std::string formatDate(Date date, std::string_view pattern, const Calendar& calendar);

// Clock time: "H:mm" on the day of `now`, else "E H:mm" (abbreviated weekday).
std::string time(Date date, Date now, const Calendar& calendar);
// Time of a run: "H:mm" on the same day, "d. M. H:mm" in the same year, else
// "d. M. yyyy H:mm".
std::string runTime(Date date, Date now, const Calendar& calendar);
// Time with the preposition: "v 9:05", "3. 2. v 9:05", "3. 2. 2024 v 9:05".
std::string atTime(Date date, Date now, const Calendar& calendar);
// Time of a log line: "H:mm:ss".
std::string logTime(Date date, const Calendar& calendar);

// "–" for absent, negative or not-a-number seconds; below a minute the whole
// seconds ("59 s"); else rounded minutes ("2 min", "1 h 0 min").
std::string duration(std::optional<double> seconds);

// "" when less than a minute has passed since `start` (or it lies ahead), else
// " · " and the duration.
std::string age(Date start, Date now);

// The fraction digits of a number text: at least `min`, at most `max`.
struct FractionDigits {
    int min = 0;
    int max = 0;
    bool operator==(const FractionDigits&) const = default;
};

// The number in the locale "cs_CZ": decimal comma, groups of three digits
// separated by U+00A0, rounded half to even to at most `digits.max` fraction
// digits ("1 234,5" for 1234.5 with {0, 2}).
std::string number(double value, FractionDigits digits);

// An amount in US dollars: two fraction digits and " $" ("1,50 $").
std::string money(double usd);

// The texts joined as a Czech list: "a", "a a b", "a, b a c"; none gives "".
std::string list(const std::vector<std::string>& items);

// A lead-in and the outside text it leads to, "<lead>: <text>" with the
// text as given; the lead-in alone when the text shows nothing (only white
// space, line breaks and characters never drawn: `showsNothing`), so that
// no colon leads to nothing ("Průchod 1 selhal" for a blank detail).
std::string leadIn(std::string_view lead, std::string_view text);

// A lead and the outside text it explains in brackets, "<lead> (<text>)"
// with the text as given; the lead alone when the text shows nothing
// (`showsNothing`), so that no brackets hold nothing ("Komentář odešel,
// approve se nepovedlo" for a blank detail).
std::string bracketed(std::string_view lead, std::string_view text);

// The word form for a count: `one` for 1, `few` for 2 to 4, `many` for every
// other count (0, 5 and more, negative counts). For verbs pass the singular as
// `one` and `many` and the plural as `few` ("čeká", "čekají", "čeká").
std::string plural(std::int64_t count, std::string_view one, std::string_view few, std::string_view many);

// A forge reaches the texts as the raw value of `Forge` ("gitlab", "github",
// "bitbucket"), compared exactly; absent or unknown values are worded as
// GitLab.

// "PR" for GitHub and Bitbucket, else "MR".
std::string requestWord(const std::optional<std::string>& forge);
// "#12" for GitHub and Bitbucket, else "!12".
std::string requestNumber(std::int64_t number, const std::optional<std::string>& forge);
// "!12" whatever the forge.
std::string mr(std::int64_t number);
// "tento PR" for GitHub and Bitbucket, else "toto MR".
std::string thisRequest(const std::optional<std::string>& forge);

// The forge in the genitive: "GitLabu" (also when absent), "GitHubu",
// "Bitbucketu", else "forge " and the raw value.
std::string forgeGenitive(const std::optional<std::string>& forge);
// "z GitHubu", "na GitHubu", "do GitHubu".
std::string fromForge(const std::optional<std::string>& forge);
std::string onForge(const std::optional<std::string>& forge);
std::string toForge(const std::optional<std::string>& forge);

} // namespace tessaline::Labels
