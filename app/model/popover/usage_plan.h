// What the usage section shows: per provider a heading with its show/hide
// toggles, each subscription window with its meter, left percentage, note and
// cap menu, the stale-data caption, or the note that nothing was measured yet.
#pragma once

#include "core/bot_settings.h"
#include "core/date.h"
#include "core/forge.h"
#include "core/provider_usage.h"
#include "core/status_report.h"
#include "core/usage_display.h"
#include "core/usage_ledger.h"
#include "model/popover/row_plan.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// The menu of one usage cap: its label, its entries ("Bez stropu", then the
// presets) and the value the model's report holds now.
struct CapMenuPlan {
    struct Item {
        std::string text;
        std::optional<std::int64_t> value; // absent: no cap
        bool selected = false;
        bool operator==(const Item&) const = default;
    };

    const BotSettings::Cap* cap = nullptr;
    std::optional<std::int64_t> current;
    std::string label; // "bez stropu", "strop 80 %"
    std::string help;
    std::vector<Item> items;
    bool reached = false; // chip style: tinted hold

    bool operator==(const CapMenuPlan&) const = default;

    static CapMenuPlan make(const BotSettings::Cap& cap, const std::optional<StatusReport>& report,
                            bool reached = false);
    // Choosing writes only a value that differs from the current one.
    bool writes(const std::optional<std::int64_t>& chosen) const { return chosen != current; }
};

struct UsageTogglePlan {
    std::string title;
    std::string help;
    std::string label; // accessible name
    Provider provider = Provider::claude;
    bool reveal = false; // true: adds the provider to the revealed set; false: removes it
    bool operator==(const UsageTogglePlan&) const = default;
};

struct WindowRowPlan {
    std::string key;
    std::string title;
    double fraction = 0;
    bool over = false;
    std::optional<double> reserve;
    std::optional<double> mark;
    std::string spokenValue;   // "zbývá 35 %"
    std::string spokenSummary; // the meter's accessible name
    std::string percent;       // "35 %"
    PlanColor percentColor = PlanColor::ink2;
    bool outdated = false; // the meter is drawn at 0.35
    std::string help;
    std::optional<std::string> note;
    PlanColor noteColor = PlanColor::ink3;
    std::optional<CapMenuPlan> capMenu;

    bool operator==(const WindowRowPlan&) const = default;
};

struct ProviderUsagePlan {
    static constexpr std::string_view noUsageNote =
        "Zatím žádné měření; bot měří okna kolem každé dávky review, a když nemá co dělat, každých 30 minut.";

    Provider provider = Provider::claude;
    std::string heading; // "Okna předplatného: Claude" (the label upper-cases it)
    std::vector<UsageTogglePlan> toggles;
    bool noUsage = false;
    std::vector<WindowRowPlan> windows;
    std::optional<std::string> stale;

    bool operator==(const ProviderUsagePlan&) const = default;
};

struct UsagePlan {
    std::vector<ProviderUsagePlan> providers;

    bool operator==(const UsagePlan&) const = default;

    struct Input {
        const std::optional<StatusReport>& report;
        std::string_view revealedText;
        const std::map<Provider, ProviderUsage>& usageByProvider;
        const std::optional<UsageEntry>& lastUsage;
        const ReviewSpend& reviewSpend;
        Date now; // the model's clock
        const Calendar& calendar;
    };
    static UsagePlan make(const Input& input);

    // The revealed set after a toggle, serialised for the user default.
    static std::string toggled(std::string_view revealedText, const UsageTogglePlan& toggle);
};

// One window's row.
WindowRowPlan windowRow(const ProviderUsage::Window& window, Provider provider,
                        const std::optional<StatusReport>& report, bool stale,
                        const std::optional<Date>& measuredAt, const std::optional<std::string>& resetWording,
                        const std::vector<std::string>& lines, Date now, const Calendar& calendar);

} // namespace tessaline
