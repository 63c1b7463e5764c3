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

#include <algorithm>
#include <array>
#include <concepts>
#include <deque>
#include <iterator>
#include <memory>
#include <span>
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

// The project key of a row as a view, without copying it.
template <class Row> std::optional<std::string_view> searchProjectKey(const Row& row) {
    const std::optional<std::string>& project = searchProject(row);
    return project ? std::optional<std::string_view>(*project) : std::nullopt;
}
std::optional<std::string_view> searchProjectKey(const RunRecord& row);

class MRSearch;

// The rows a search kept, in their order: views of rows of the list that was
// filtered (no row is copied). Valid while that list is unchanged and until
// the same list is filtered again through the same search memory.
template <class Row> class MRSearchHits {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row*;
        using reference = const Row&;

        iterator() = default;
        iterator(const MRSearchHits* hits, std::size_t at) : hits_(hits), at_(at) {}
        const Row& operator*() const { return (*hits_)[at_]; }
        const Row* operator->() const { return &(*hits_)[at_]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++at_;
            return was;
        }
        difference_type operator-(const iterator& other) const {
            return difference_type(at_) - difference_type(other.at_);
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        const MRSearchHits* hits_ = nullptr;
        std::size_t at_ = 0;
    };

    std::size_t size() const { return all_ ? all_->size() : picked_.size(); }
    bool empty() const { return size() == 0; }
    const Row& operator[](std::size_t i) const {
        return all_ ? (*all_)[i] : *static_cast<const Row*>(picked_[i]);
    }
    const Row& front() const { return (*this)[0]; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

    // Copies of the first `limit` rows (all of them by default).
    std::vector<Row> copied(std::size_t limit = std::size_t(-1)) const {
        std::vector<Row> rows;
        rows.reserve(std::min(limit, size()));
        for (std::size_t i = 0; i < size() && i < limit; ++i)
            rows.push_back((*this)[i]);
        return rows;
    }

private:
    friend class MRSearch;
    const std::vector<Row>* all_ = nullptr;    // every row (a search without terms)
    std::span<const void* const> picked_;      // else the kept rows
    std::shared_ptr<const void> keepAlive_;    // the memory that holds picked_
};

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

    // What searches keep between keystrokes: the folded texts of each list
    // they filtered, folded again only when the list's texts change, and the
    // room for the hits. Searches made with one memory share it (one thread).
    class Memory;

    std::vector<Term> terms;

    // The empty search.
    MRSearch() = default;
    // The content of the search field, split at white space; `memory` is what
    // earlier searches of the same field kept (a new one when absent).
    explicit MRSearch(std::string_view text, std::shared_ptr<Memory> memory = nullptr);

    static MRSearch none() { return MRSearch(); }
    static std::shared_ptr<Memory> newMemory();

    bool operator==(const MRSearch& other) const { return terms == other.terms; }

    bool isActive() const { return !terms.empty(); }

    // The folded project texts of each project met while filtering one list:
    // the rows of a list share a few projects.
    class ProjectTexts {
    public:
        explicit ProjectTexts(const ProjectScope& scope) : scope_(scope) {}
        // The project's path (absent: the default path) and its chip, folded.
        const std::vector<std::string>& of(std::optional<std::string_view> project);

    private:
        const ProjectScope& scope_;
        // A deque: what of() gave stays where it is.
        std::deque<std::pair<std::optional<std::string>, std::vector<std::string>>> known_;
    };

    template <MRSearchable Row> bool matches(const Row& row, const ProjectScope& scope) const {
        ProjectTexts projects(scope);
        return matchesFields(searchIid(row), searchProjectKey(row), searchTexts(row), projects);
    }

    // The matching rows in their order; all of them without terms.
    template <MRSearchable Row>
    MRSearchHits<Row> filter(const std::vector<Row>& rows, const ProjectScope& scope) const {
        MRSearchHits<Row> hits;
        if (!isActive()) {
            hits.all_ = &rows;
            return hits;
        }
        Folded& folded = fold(rows);
        hits.picked_ = pick(folded, rows.data(), sizeof(Row), scope, nullptr, nullptr);
        hits.keepAlive_ = memory_;
        return hits;
    }

    // How many rows match (and pass `keep`, when given).
    template <MRSearchable Row>
    std::int64_t count(const std::vector<Row>& rows, const ProjectScope& scope) const {
        if (!isActive()) return static_cast<std::int64_t>(rows.size());
        return countKept(fold(rows), rows.data(), sizeof(Row), scope, nullptr, nullptr);
    }
    template <MRSearchable Row, std::predicate<const Row&> Keep>
    std::int64_t count(const std::vector<Row>& rows, const ProjectScope& scope, Keep keep) const {
        const auto test = [](const void* row, const void* context) {
            return (*static_cast<const Keep*>(context))(*static_cast<const Row*>(row));
        };
        if (!isActive()) {
            return static_cast<std::int64_t>(std::count_if(rows.begin(), rows.end(), keep));
        }
        return countKept(fold(rows), rows.data(), sizeof(Row), scope, +test, &keep);
    }

    bool matchesFields(std::optional<std::int64_t> iid, std::optional<std::string_view> project,
                       const MRSearchTexts& texts, ProjectTexts& projects) const;

    // A list's folded texts (kept in the memory).
    struct Folded;

private:
    using Keep = bool (*)(const void* row, const void* context);

    mutable std::shared_ptr<Memory> memory_;

    // The folded texts of one list, as it holds them now.
    struct RowFields {
        std::optional<std::int64_t> iid;
        std::optional<std::string_view> project;
        MRSearchTexts texts;
    };
    using FieldsOf = RowFields (*)(const void* row);
    Folded& fold(const void* rows, std::size_t count, std::size_t stride, const void* type, FieldsOf fields) const;

    template <MRSearchable Row> Folded& fold(const std::vector<Row>& rows) const {
        static constexpr char type = 0;
        const auto fields = [](const void* row) {
            const Row& r = *static_cast<const Row*>(row);
            return RowFields{searchIid(r), searchProjectKey(r), searchTexts(r)};
        };
        return fold(rows.data(), rows.size(), sizeof(Row), &type, +fields);
    }

    std::span<const void* const> pick(Folded& folded, const void* rows, std::size_t stride,
                                      const ProjectScope& scope, Keep keep, const void* context) const;
    std::int64_t countKept(Folded& folded, const void* rows, std::size_t stride, const ProjectScope& scope,
                           Keep keep, const void* context) const;
};

} // namespace tessaline
