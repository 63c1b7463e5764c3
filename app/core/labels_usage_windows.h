// Texts of the subscription windows in the popover's usage section: window
// titles, the heading per provider, the row lines and notes, the pace outlook,
// when the reading was taken, and the reset phrases ("za 2 h 5 min",
// "zítra 9:00", "ve středu 8:00").
#pragma once

#include "core/date.h"
#include "core/forge.h"
#include "core/provider_usage.h"
#include "core/usage_display.h"
#include "core/usage_ledger.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::Labels {

// "5h okno", "Týden", or for other windows by their length: "Den", "Okno 2 dní",
// "Okno 5 h", "Okno 90 min", "Okno" without a length.
std::string usageWindowTitle(const ProviderUsage::Window& window);

// "Okna předplatného: Claude".
std::string usageHeading(Provider provider);

inline constexpr std::string_view usageLeftWord = "zbývá";
// "zbývá 35 %".
std::string usageLeft(const ProviderUsage::Window& window);

// "rovnoměrně do stropu 80 % by teď zbývalo 62 %".
std::string usageEvenLeft(double share, std::optional<std::int64_t> cap);

// "Stejným tempem vydrží do resetu", "Stejným tempem dojde na strop 80 % ve
// středu 8:00"; absent when the cap would be reached at a time already past.
std::optional<std::string> usageOutlook(const UsageOutlook& outlook, std::optional<std::int64_t> cap,
                                        Date now, const Calendar& calendar);

// The lines under a window's bar: the use (and the reserve the bot leaves),
// the even-pace mark and the outlook, each when it applies.
std::vector<std::string> usageRowLines(const ProviderUsage::Window& window, const UsageRowState& state,
                                       Date now, const Calendar& calendar);

// "po resetu, čeká na nové měření", "strop dosažen · reset za 2 h".
std::string usageNote(const UsageWindowNote& note, Date now, const Calendar& calendar);

// "Měřeno 14:05 po ticku, 3 job(ů)".
std::string usageMeasured(Date measuredAt, const std::optional<UsageEntry::Batch>& batch, Date now,
                          const Calendar& calendar);

// "Stará data · měřeno po 9:05 · okno se mezitím resetovalo".
std::string staleUsage(Date measuredAt, const std::vector<ProviderUsage::Window>& windows, Date now,
                       const Calendar& calendar);

// The help of a window row: when it resets (or the reset wording as the bot
// gave it, when no time could be read from it), then the given lines.
std::string usageWindowHelp(const std::optional<Date>& resetsAt,
                            const std::optional<std::string>& resetWording,
                            const std::vector<std::string>& lines, Date now, const Calendar& calendar);

// When a reset comes, seen from now: "za 5 min", "za 2 h 5 min", "dnes 21:05",
// "zítra 9:00", "ve středu 8:00", "3. 7. 14:05". Absent for no date or one
// not after now.
std::optional<std::string> resetPhrase(const std::optional<Date>& date, Date now, const Calendar& calendar);

} // namespace tessaline::Labels
