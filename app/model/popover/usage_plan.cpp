/*
 * Turns usage readings into one section per shown provider, with its window rows, a note on old
 * readings and the buttons that show or hide providers. UsagePlan::make settles the shown
 * providers from those in use, revealed and measured, then gathers each one's reading and help
 * lines. providerWindows makes the section from them, calling windowRow for each window, which
 * adds a cap menu where the window has a cap. UsagePlan::toggled gives the revealed text after a
 * button is pressed, in the form that make parses.
 */
#include "model/popover/usage_plan.h"

#include "core/labels_costs.h"
#include "core/labels_usage_windows.h"

#include <cmath>
#include <set>

namespace tessaline {

CapMenuPlan CapMenuPlan::make(const BotSettings::Cap& cap, const std::optional<StatusReport>& report, bool reached) {
    CapMenuPlan plan;
    // Only the address is kept, so the cap must outlive the plan.
    plan.cap = &cap;
    // keyPath points to a member of the settings. Without a report or a path the current value
    // stays empty, and the menu reads "bez stropu" just as it does when no cap is set.
    if (report && cap.keyPath) plan.current = report->settings.*(cap.keyPath);
    plan.label = plan.current ? "strop " + std::to_string(*plan.current) + cap.unit : std::string("bez stropu");
    plan.help = cap.title + ": zapíše se do config.json a bot hned spustí tick (když zrovna nějaký běží, tak po jeho "
                            "konci)";
    plan.items.push_back(Item{"Bez stropu", std::nullopt, !plan.current});
    // A current cap outside the presets marks no item: with 75 set and presets of 50 and 80, only
    // the label tells the 75.
    for (const auto value : cap.presets)
        plan.items.push_back(Item{std::to_string(value) + cap.unit, value, plan.current == value});
    plan.reached = reached;
    return plan;
}

WindowRowPlan windowRow(const ProviderUsage::Window& window, Provider provider,
                        const std::optional<StatusReport>& report, bool stale,
                        const std::optional<Date>& measuredAt, const std::optional<std::string>& resetWording,
                        const std::vector<std::string>& lines, Date now, const Calendar& calendar) {
    WindowRowPlan row;
    row.key = window.id();
    const BotSettings::Cap* cap = BotSettings::cap(window.kind, provider);
    // Stays empty when the window has no cap, the report is absent or no cap is set; the row state
    // is then worked out without one.
    std::optional<std::int64_t> capValue;
    if (cap && report && cap->keyPath) capValue = report->settings.*(cap->keyPath);
    const UsageRowState state(window, capValue, stale, measuredAt, now);

    row.title = Labels::usageWindowTitle(window);
    // A share that is not finite becomes 0, so whoever draws the bar gets a usable number.
    row.fraction = std::isfinite(state.left) ? state.left : 0;
    row.over = state.reached;
    row.reserve = state.reserve;
    row.mark = state.evenLeft;
    row.spokenValue = Labels::usageLeft(window);
    row.percent = std::to_string(window.shownLeftPct()) + " %";
    row.outdated = state.outdated;
    row.percentColor = state.outdated ? PlanColor::ink3 : PlanColor::ink2;
    if (state.note) {
        row.note = Labels::usageNote(*state.note, now, calendar);
        row.noteColor = state.reached ? PlanColor::holdInk : PlanColor::ink3;
    }
    auto rowLines = Labels::usageRowLines(window, state, now, calendar);
    // The window's own lines come first, then those the caller gives to every window of the
    // provider, such as the time of measuring.
    rowLines.insert(rowLines.end(), lines.begin(), lines.end());
    row.help = Labels::usageWindowHelp(window.resetsAt, resetWording, rowLines, now, calendar);

    // The spoken summary follows a fixed order: title, even share, note. Parts that are absent are
    // left out together with their comma.
    std::vector<std::string> spoken{row.title};
    if (state.evenLeft) spoken.push_back(Labels::usageEvenLeft(*state.evenLeft, state.cap));
    if (row.note) spoken.push_back(*row.note);
    for (std::size_t i = 0; i < spoken.size(); ++i) row.spokenSummary += (i ? ", " : "") + spoken[i];

    if (cap) row.capMenu = CapMenuPlan::make(*cap, report, state.reached);
    return row;
}

namespace {

std::string providerName(Provider provider) { return std::string(title(provider)); }

ProviderUsagePlan providerWindows(Provider provider, const std::optional<ProviderUsage>& reading,
                                  const std::vector<std::string>& lines,
                                  const std::map<ProviderUsage::Window::Kind, std::string>& wordings,
                                  const std::optional<StatusReport>& report, Date now, const Calendar& calendar) {
    ProviderUsagePlan plan;
    plan.provider = provider;
    plan.heading = Labels::usageHeading(provider);
    // No reading at all is told apart from a reading without windows: only the former sets
    // noUsage, and the section then has just its heading.
    if (!reading) {
        plan.noUsage = true;
        return plan;
    }
    // Judged once for the whole reading, so its windows agree on whether they are stale.
    const bool stale = UsageFreshness::isStale(reading->measuredAt, now);
    for (const auto& window : reading->windows) {
        std::optional<std::string> wording;
        if (const auto found = wordings.find(window.kind); found != wordings.end()) wording = found->second;
        plan.windows.push_back(
            windowRow(window, provider, report, stale, reading->measuredAt, wording, lines, now, calendar));
    }
    // The note names the time of measuring, so a reading without one gets no note even when it
    // counts as stale.
    if (stale && reading->measuredAt)
        plan.stale = Labels::staleUsage(*reading->measuredAt, reading->windows, now, calendar);
    return plan;
}

} // namespace

UsagePlan UsagePlan::make(const Input& in) {
    UsagePlan plan;
    // Empty means that no report has told which providers are in use, which differs from a report
    // that names none. While it is empty, no hide button is offered.
    std::optional<std::set<Provider>> inUse;
    if (in.report) inUse = in.report->providersInUse;
    const auto revealed = UsageProviders::parseRevealed(in.revealedText);
    std::set<Provider> measured;
    for (const auto& [provider, usage] : in.usageByProvider) measured.insert(provider);
    // This provider's reading comes from lastUsage, not from the map, so it has to be added on its
    // own, and only when the entry has a latest measurement.
    if (in.lastUsage && in.lastUsage->latest()) measured.insert(Provider::claude);
    const auto listing = UsageProviders::listing(inUse, revealed, measured);

    for (const auto provider : listing.shown) {
        std::vector<UsageTogglePlan> toggles;
        const auto name = providerName(provider);
        // Only a provider revealed by hand and not in use can be hidden; one in use would have no
        // button.
        if (inUse && revealed.contains(provider) && !inUse->contains(provider))
            toggles.push_back({"skrýt", name + " se nepoužívá; skryje jeho okna", "Skrýt okna: " + name, provider,
                               false});
        // The buttons for hidden providers go to the first section only, or each section would
        // repeat them. With one provider shown and two hidden, that one section carries both "+"
        // buttons.
        if (provider == listing.shown.front()) {
            for (const auto hidden : listing.hidden) {
                const auto hiddenName = providerName(hidden);
                toggles.push_back({"+ " + hiddenName, hiddenName + " se nepoužívá; zobrazí jeho okna",
                                   "Zobrazit okna: " + hiddenName, hidden, true});
            }
        }

        ProviderUsagePlan section;
        if (provider == Provider::claude) {
            std::optional<ProviderUsage> reading;
            std::vector<std::string> lines;
            std::map<ProviderUsage::Window::Kind, std::string> wordings;
            if (in.lastUsage) {
                reading = ProviderUsage::fromClaudeEntry(*in.lastUsage);
                lines.push_back(Labels::usageMeasured(in.lastUsage->ts, in.lastUsage->batch(), in.now, in.calendar));
                // The wordings are looked up by window kind in providerWindows; without a latest
                // measurement the map stays empty and the rows get no wording.
                if (const auto latest = in.lastUsage->latest()) wordings = ClaudeResetText::wordings(*latest);
            }
            if (const auto spend = Labels::reviewSpend(in.reviewSpend)) {
                lines.push_back(*spend);
                lines.push_back(Labels::reviewSpendHelp(in.reviewSpend));
            }
            section = providerWindows(provider, reading, lines, wordings, in.report, in.now, in.calendar);
        } else {
            std::optional<ProviderUsage> reading;
            std::vector<std::string> lines;
            if (const auto found = in.usageByProvider.find(provider); found != in.usageByProvider.end()) {
                reading = found->second;
                if (reading->measuredAt)
                    lines.push_back(Labels::usageMeasured(*reading->measuredAt, std::nullopt, in.now, in.calendar));
            }
            section = providerWindows(provider, reading, lines, {}, in.report, in.now, in.calendar);
        }
        // Set after the section is made, because the assignment above replaces the whole section.
        section.toggles = std::move(toggles);
        plan.providers.push_back(std::move(section));
    }
    return plan;
}

// Works on a set, so revealing a provider already revealed, or hiding one that is not, leaves the
// choice as it was.
std::string UsagePlan::toggled(std::string_view revealedText, const UsageTogglePlan& toggle) {
    auto revealed = UsageProviders::parseRevealed(revealedText);
    if (toggle.reveal)
        revealed.insert(toggle.provider);
    else
        revealed.erase(toggle.provider);
    return UsageProviders::serialize(revealed);
}

} // namespace tessaline
