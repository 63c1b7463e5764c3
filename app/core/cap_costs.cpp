/*
 * Picks from the logged runs the pass costs that belong to the settings' pass-1 model and cap
 * keys.
 */
#include "core/cap_costs.h"

#include "core/bot_settings.h"
#include "core/model_family.h"

namespace tessaline {

CapCosts CapCosts::make(const std::vector<RunRecord>& runs, const BotSettings& settings) {
    CapCosts costs;
    const std::map<std::string, PassCosts> firstPasses = RunsLog::passCostsByKey(runs, 1);
    const auto own = firstPasses.find(ModelFamily::budgetKey(settings.pass1Model));
    // Without a matching first pass, pass1 stays absent instead of becoming zero.
    if (own != firstPasses.end()) costs.pass1 = own->second;
    costs.pass2 =
        RunsLog::passCostsByKey(runs, 2, [&](std::string_view model) { return settings.capKey(model); });
    return costs;
}

} // namespace tessaline
