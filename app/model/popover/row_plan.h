// The plain values behind one merge-request row of the popover's lists, and
// the colours, dots and chips the rows name. Widgets resolve the colours at
// paint time; nothing here knows a widget.
#pragma once

#include "core/project_scope.h"
#include "model/plan_tone.h"
#include "core/isolated_text.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaline {

// The theme colours the popover's rows use, by name.
enum class PlanColor { ink, ink2, ink3, brand, brandInk, good, goodInk, warn, holdInk, bad, badInk };


// A dot before a merge-request number: none, the haloed status dot, or a
// queue dot filled or ringed.
struct DotPlan {
    enum class Kind { status, filled, ring };
    Kind kind = Kind::filled;
    PlanColor color = PlanColor::ink3;
    bool operator==(const DotPlan&) const = default;
};


// The popover shows at most this many rows of one list; the rest are counted
// in a line under it. A history of 10⁵ runs or a queue of thousands of
// merge requests stays quick to draw.
inline constexpr std::size_t popoverRowLimit = 250;
// "… a ještě 12 řádků" under a list cut at popoverRowLimit.
std::string moreRowsNote(std::size_t hidden);

// One merge-request row: its header (marker, number, title, trailing time or
// action) and its detail line (project chip, author and detail).
struct MRRowPlan {
    std::string key; // stable identity within its list
    std::int64_t iid = 0;
    std::optional<std::string> project;

    std::string number; // "!42"
    std::optional<std::string> title;
    std::string linkHelp;

    std::optional<DotPlan> dot;
    bool eyeMarker = false;      // the human-review row's eye symbol
    std::vector<ChipPlan> chips; // after the dot, before the number

    std::optional<std::string> trailing;
    PlanColor trailingColor = PlanColor::ink3;
    bool trailingIsAction = false; // semibold action label instead of a time
    std::string trailingHelp;
    int accessories = 0; // 22-pixel icon buttons laid over the header's right end

    std::optional<std::string> projectChip; // shown only when the scope names projects
    std::string projectChipHelp;
    std::optional<std::string> author;
    std::optional<std::string> detail;
    PlanColor detailColor = PlanColor::ink2;
    int detailLines = 2;

    bool operator==(const MRRowPlan&) const = default;

    // The author line as one text: "author · detail", the author alone, the
    // detail alone, or "?" (the author isolated when something follows it).
    std::string authorLine() const;
};

// The row plans of a list kept from one drawing to the next, so that a
// redraw plans only the rows whose sources changed: the plan of a key asked
// for again with a source equal to the one it was made from is taken as it
// was. A change of the context (what every row depends on besides its own
// source) forgets every row, and rows a drawing did not ask for are let go at
// the next one.
//
//     memo.begin(scope);
//     for (const auto& entry : entries) rows.push_back(memo.plan(entry.id(), entry, [&] { return row(entry); }));
//
// The source asked with may be a view of one (compared with the kept source
// and made into one only when the row is planned again).
template <class Context, class Source, class Plan>
class RowPlanMemo {
public:
    void begin(const Context& context) {
        if (!context_ || !(*context_ == context)) {
            rows_.clear();
            context_ = context;
        }
        std::erase_if(rows_, [this](const auto& row) { return row.second.drawing != drawing_; });
        ++drawing_;
    }

    template <class Seen, class Make>
    Plan plan(const std::string& key, const Seen& source, Make&& make) {
        auto [at, fresh] = rows_.try_emplace(key);
        Row& row = at->second;
        if (fresh || !(row.source == source)) {
            row.source = Source(source);
            row.plan = make();
            ++made_;
        }
        row.drawing = drawing_;
        return row.plan;
    }

    // How many plans were made so far (tests).
    std::size_t madeCount() const { return made_; }

private:
    struct Row {
        Source source{};
        Plan plan{};
        std::uint64_t drawing = 0;
    };
    std::optional<Context> context_;
    std::unordered_map<std::string, Row> rows_;
    std::uint64_t drawing_ = 0;
    std::size_t made_ = 0;
};

// Keys stay unique within a list even when the bot wrote two rows alike: the
// second "x" becomes "x#1", the third "x#2".
class UniqueKeys {
public:
    std::string operator()(const std::string& key);

private:
    std::unordered_map<std::string, int> seen_;
};

// The project chip of a row, by the scope's rule.
void setProjectChip(MRRowPlan& row, const ProjectScope& scope);

} // namespace tessaline
