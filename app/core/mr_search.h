// The popover's merge-request search: what the user types becomes a list of
// terms, and a row matches when it matches every term. A term is a word looked
// for in the row's texts, or a merge-request number written with "!" or "#",
// optionally after part of a project name. Everything compares folded (case,
// diacritics and character width do not matter), without locale.
#pragma once

#include "core/bot_state.h"
#include "core/dry_run_report.h"
#include "core/rereview_candidate.h"
#include "core/run_record.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct ProjectScope;

// The own texts of a searchable row, in their order; unused places are absent.
using MRSearchTexts = std::array<std::optional<std::string_view>, 3>;

// A row the search can filter: its merge-request number (absent for a row
// without one), its project key (absent: the default project) and its own
// texts. Rows offer these through the three functions below.
template <class Row>
concept MRSearchable = requires(const Row& row) {
    { searchIid(row) } -> std::convertible_to<std::optional<std::int64_t>>;
    { searchProject(row) } -> std::convertible_to<const std::optional<std::string>&>;
    { searchTexts(row) } -> std::convertible_to<MRSearchTexts>;
};

// Decisions, queue rows, re-review candidates, human-review items and jobs:
// title and author. Queue errors: title and message. Runs: title, author, ticket.
std::optional<std::int64_t> searchIid(const DryRunReport::Decision& row);
const std::optional<std::string>& searchProject(const DryRunReport::Decision& row);
MRSearchTexts searchTexts(const DryRunReport::Decision& row);

std::optional<std::int64_t> searchIid(const DryRunReport::Entry& row);
const std::optional<std::string>& searchProject(const DryRunReport::Entry& row);
MRSearchTexts searchTexts(const DryRunReport::Entry& row);

std::optional<std::int64_t> searchIid(const RereviewCandidate& row);
const std::optional<std::string>& searchProject(const RereviewCandidate& row);
MRSearchTexts searchTexts(const RereviewCandidate& row);

std::optional<std::int64_t> searchIid(const DryRunReport::HumanReviewItem& row);
const std::optional<std::string>& searchProject(const DryRunReport::HumanReviewItem& row);
MRSearchTexts searchTexts(const DryRunReport::HumanReviewItem& row);

std::optional<std::int64_t> searchIid(const DryRunReport::Failure& row);
const std::optional<std::string>& searchProject(const DryRunReport::Failure& row);
MRSearchTexts searchTexts(const DryRunReport::Failure& row);

std::optional<std::int64_t> searchIid(const BotState::InProgressJob& row);
const std::optional<std::string>& searchProject(const BotState::InProgressJob& row);
MRSearchTexts searchTexts(const BotState::InProgressJob& row);

std::optional<std::int64_t> searchIid(const RunRecord& row);
std::optional<std::string> searchProject(const RunRecord& row);
MRSearchTexts searchTexts(const RunRecord& row);

class MRSearch {
public:
    struct Term {
        enum class Kind { number, word };

        Kind kind = Kind::word;
        std::string text;                   // number: the digits; word: the folded text
        std::optional<std::string> project; // number only: part of a project name, folded

        bool operator==(const Term&) const = default;

        static Term number(std::string digits, std::optional<std::string> project = std::nullopt) {
            return Term{Kind::number, std::move(digits), std::move(project)};
        }
        static Term word(std::string text) { return Term{Kind::word, std::move(text), std::nullopt}; }

        // One white-space-free piece of the typed text; absent when it holds
        // no usable term (only marks).
        static std::optional<Term> from(std::string_view piece);
    };

    std::vector<Term> terms;

    // The empty search.
    MRSearch() = default;
    // The content of the search field, split at white space.
    explicit MRSearch(std::string_view text);

    static MRSearch none() { return MRSearch(); }

    bool operator==(const MRSearch&) const = default;

    bool isActive() const { return !terms.empty(); }

    // The folded project texts of each project met while filtering one list:
    // the rows of a list share a few projects.
    class ProjectTexts {
    public:
        explicit ProjectTexts(const ProjectScope& scope) : scope_(scope) {}
        // The project's path (absent: the default path) and its chip, folded.
        const std::vector<std::string>& of(const std::optional<std::string>& project);

    private:
        const ProjectScope& scope_;
        std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> known_;
    };

    template <MRSearchable Row> bool matches(const Row& row, const ProjectScope& scope) const {
        ProjectTexts projects(scope);
        return matchesFields(searchIid(row), searchProject(row), searchTexts(row), projects);
    }

    // The matching rows in their order; all of them without terms.
    template <MRSearchable Row>
    std::vector<Row> filter(const std::vector<Row>& rows, const ProjectScope& scope) const {
        if (!isActive()) return rows;
        ProjectTexts projects(scope);
        std::vector<Row> kept;
        for (const Row& row : rows) {
            if (matchesFields(searchIid(row), searchProject(row), searchTexts(row), projects))
                kept.push_back(row);
        }
        return kept;
    }

    // How many rows match.
    template <MRSearchable Row>
    std::int64_t count(const std::vector<Row>& rows, const ProjectScope& scope) const {
        if (!isActive()) return static_cast<std::int64_t>(rows.size());
        ProjectTexts projects(scope);
        std::int64_t matching = 0;
        for (const Row& row : rows)
            matching += matchesFields(searchIid(row), searchProject(row), searchTexts(row), projects) ? 1 : 0;
        return matching;
    }

    bool matchesFields(std::optional<std::int64_t> iid, const std::optional<std::string>& project,
                       const MRSearchTexts& texts, ProjectTexts& projects) const;
};

} // namespace tessaline
