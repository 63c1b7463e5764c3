/*
 * Builds the small texts and keys that the popover's lists share: the note under a cut list, a
 * row's author line, unique keys and the project chip.
 */
#include "model/popover/row_plan.h"

#include "core/isolated_text.h"
#include "core/labels.h"

namespace tessaline {

std::string moreRowsNote(std::size_t hidden) {
    const auto count = static_cast<std::int64_t>(hidden);
    return "… a ještě " + std::to_string(count) + " " + Labels::plural(count, "řádek", "řádky", "řádků");
}

std::string MRRowPlan::authorLine() const {
    if (author && detail) return isolatedLine(*author) + " · " + *detail;
    if (author) return *author;
    if (detail) return *detail;
    return "?";
}

std::string UniqueKeys::operator()(const std::string& key) {
    const int seen = seen_[key]++;
    return seen == 0 ? key : key + "#" + std::to_string(seen);
}

void setProjectChip(MRRowPlan& row, const ProjectScope& scope) {
    row.projectChip = scope.chip(row.project);
    // Clears the help as well when the scope gives no chip, so a reused row keeps no old text.
    row.projectChipHelp = row.projectChip ? scope.details(row.project) : std::string();
}

} // namespace tessaline
