#include "core/labels_queue.h"

#include "core/numbers.h"

namespace tessaline::Labels {

std::string queueSummary(std::int64_t open, std::int64_t running, std::int64_t eligible,
                         std::int64_t skipped) {
    std::string text = formatInteger(open) + " otevřených MR";
    if (running > 0) text += ", " + formatInteger(running) + " běží";
    text += ", " + formatInteger(eligible) + " způsobilých, " + formatInteger(skipped) + " přeskočeno";
    return text;
}

} // namespace tessaline::Labels
