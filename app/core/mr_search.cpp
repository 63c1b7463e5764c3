/*
 * Splits the search text into terms and tests rows of several kinds against them; a row matches
 * when it satisfies each term. The searchIid, searchProject and searchTexts overloads reduce a row
 * to a number, a project and a few texts, so the matching itself knows nothing of row types. A
 * single row goes through matchesFields, which folds its texts on the spot. Lists go through fold
 * first, which finds or builds a folded copy, and then through pick or countKept with the same
 * rows. Both routes end in termsMatch and so apply the same rules.
 */
#include "core/mr_search.h"

#include "core/numbers.h"
#include "core/project_scope.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <tuple>

#include <unicode/utf8.h>

namespace tessaline {

namespace {

bool isMark(char c) {
    return c == '!' || c == '#';
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips marks at the two ends only; one inside the text stays, so "#a!b!" becomes "a!b".
std::string_view withoutMarksAround(std::string_view text) {
    while (!text.empty() && isMark(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isMark(text.back()))
        text.remove_suffix(1);
    return text;
}

// The pieces of the text between runs of white space (line breaks included).
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> found;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    for (int32_t at = 0; at < length;) {
        // U8_NEXT moves `at` past the character, so its first byte is remembered to end a piece
        // before the white space. Ill-formed bytes give a negative `c` and stay part of the piece.
        const int32_t here = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            // Nothing is collected when white space follows white space or opens the text, so no
            // piece is ever empty.
            if (here > start) found.push_back(text.substr(start, here - start));
            start = at;
        }
    }
    if (length > start) found.push_back(text.substr(start));
    return found;
}

} // namespace

std::optional<std::int64_t> searchIid(const DryRunReport::Decision& row) {
    return row.iid;
}
const std::optional<std::string>& searchProject(const DryRunReport::Decision& row) {
    return row.project;
}
// Places not listed stay absent. The texts are views, so the row has to outlive the result.
MRSearchTexts searchTexts(const DryRunReport::Decision& row) {
    return {row.title, row.author};
}

std::optional<std::int64_t> searchIid(const DryRunReport::Entry& row) {
    return row.decision.iid;
}
const std::optional<std::string>& searchProject(const DryRunReport::Entry& row) {
    return row.decision.project;
}
MRSearchTexts searchTexts(const DryRunReport::Entry& row) {
    return {row.decision.title, row.decision.author};
}

std::optional<std::int64_t> searchIid(const RereviewCandidate& row) {
    return row.decision.iid;
}
const std::optional<std::string>& searchProject(const RereviewCandidate& row) {
    return row.decision.project;
}
MRSearchTexts searchTexts(const RereviewCandidate& row) {
    return {row.decision.title, row.decision.author};
}

std::optional<std::int64_t> searchIid(const DryRunReport::HumanReviewItem& row) {
    return row.iid;
}
const std::optional<std::string>& searchProject(const DryRunReport::HumanReviewItem& row) {
    return row.project;
}
MRSearchTexts searchTexts(const DryRunReport::HumanReviewItem& row) {
    return {row.title, row.author};
}

std::optional<std::int64_t> searchIid(const DryRunReport::Failure& row) {
    return row.iid;
}
const std::optional<std::string>& searchProject(const DryRunReport::Failure& row) {
    return row.project;
}
// A failure offers its message where the other rows offer their author, so words of the error text
// find it.
MRSearchTexts searchTexts(const DryRunReport::Failure& row) {
    return {row.title, row.message};
}

std::optional<std::int64_t> searchIid(const BotState::InProgressJob& row) {
    return row.iid;
}
const std::optional<std::string>& searchProject(const BotState::InProgressJob& row) {
    return row.project;
}
MRSearchTexts searchTexts(const BotState::InProgressJob& row) {
    return {row.title, row.author};
}

std::optional<std::int64_t> searchIid(const RunRecord& row) {
    return row.iid;
}
std::optional<std::string> searchProject(const RunRecord& row) {
    return row.project;
}
// Gives the project as a view, sparing the string that searchProject builds for this kind of row.
std::optional<std::string_view> searchProjectKey(const RunRecord& row) {
    return row.project ? std::optional<std::string_view>(row.project->view()) : std::nullopt;
}
MRSearchTexts searchTexts(const RunRecord& row) {
    return {row.title, row.author, row.ticket};
}

// The text is folded first and then split at its last mark. "app!12" becomes number 12 in a
// project containing "app", "!12" the number alone, "app!" the word "app", and "a#b" stays one
// word with its mark because "b" is not a number. A lone "!" gives no term.
std::optional<MRSearch::Term> MRSearch::Term::from(std::string_view piece) {
    std::string folded = foldedForSearch(piece);
    // A piece that folds to nothing (combining marks alone) looks for nothing.
    if (folded.empty()) return std::nullopt;
    const auto mark = folded.find_last_of("!#");
    if (mark == std::string::npos) return word(std::move(folded));

    // These are views into `folded`, so the returns below copy what they need from them; `folded`
    // is moved only where the views are no longer used.
    const std::string_view whole = folded;
    const std::string_view after = whole.substr(mark + 1);
    const std::string_view before = withoutMarksAround(whole.substr(0, mark));
    if (after.empty()) {
        if (before.empty()) return std::nullopt;
        return word(std::string(before));
    }
    if (isDigits(after)) {
        // The number stays text because it is compared as a prefix of the row's digits, which also
        // means that no length of input can overflow.
        return number(std::string(after), before.empty() ? std::nullopt : std::optional<std::string>(before));
    }
    return word(std::move(folded));
}

// Pieces that give no term are skipped, so a blank text or a lone mark leaves `terms` empty, and
// an empty search matches every row. Searches given the same memory share their folded lists.
MRSearch::MRSearch(std::string_view text, std::shared_ptr<Memory> memory) : memory_(std::move(memory)) {
    for (const std::string_view piece : pieces(text)) {
        if (std::optional<Term> term = Term::from(piece)) terms.push_back(std::move(*term));
    }
}

// Looks a project up among those met so far and folds its path and chip only the first time; an
// absent project has an entry of its own. eachMatch keeps the address of the result across further
// calls, so growing `known_` must not move its elements.
const std::vector<std::string>& MRSearch::ProjectTexts::of(std::optional<std::string_view> project) {
    for (const auto& [key, texts] : known_) {
        if (key == project) return texts;
    }
    std::optional<std::string> owned = project ? std::optional<std::string>(*project) : std::nullopt;
    std::vector<std::string> texts{foldedForSearch(scope_.path(owned))};
    if (std::optional<std::string> chip = scope_.chip(owned)) texts.push_back(foldedForSearch(*chip));
    known_.emplace_back(std::move(owned), std::move(texts));
    return known_.back().second;
}

namespace {

// One term tested against a row's fields: its number's digits (absent without
// a number), its folded own texts and its project's folded texts (asked for
// only when a term needs them).
template <class OwnContains, class ProjectContains>
bool termsMatch(const std::vector<MRSearch::Term>& terms, std::optional<std::string_view> number,
                OwnContains&& ownContains, ProjectContains&& projectContains) {
    using Term = MRSearch::Term;
    // A number matches by its beginning: "12" finds 12 and 1234 but not 312. A row without a
    // number never matches here.
    const auto numberBegins = [&](std::string_view digits) { return number && number->starts_with(digits); };
    for (const Term& term : terms) {
        switch (term.kind) {
        case Term::Kind::word:
            // A word of digits may match the number or any text, so "12" also finds a title
            // containing "12". The break leaves only the switch and goes on to the next term.
            if (isDigits(term.text) && numberBegins(term.text)) break;
            if (ownContains(term.text) || projectContains(term.text)) break;
            return false;
        case Term::Kind::number:
            // With a mark in front, the number is required: digits in a title do not count, and a
            // named project must match as well.
            if (!numberBegins(term.text)) return false;
            if (term.project && !projectContains(*term.project)) return false;
            break;
        }
    }
    return true;
}

bool anyContains(const std::vector<std::string>& texts, std::string_view part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

} // namespace

bool MRSearch::matchesFields(std::optional<std::int64_t> iid, std::optional<std::string_view> project,
                             const MRSearchTexts& texts, ProjectTexts& projectTexts) const {
    if (terms.empty()) return true;
    // Owns the digits that the view passed to termsMatch refers to, so it has to live until that
    // call returns.
    const std::optional<std::string> number =
        iid ? std::optional<std::string>(formatInteger(*iid)) : std::nullopt;

    // The row's own texts are folded when a word first needs them.
    std::array<std::string, std::tuple_size_v<MRSearchTexts>> ownTexts;
    std::size_t ownCount = 0;
    bool ownFolded = false;
    // Absent texts are skipped, so `ownCount` can be smaller than the array and the search below
    // stops there. A search settled by the number alone folds nothing.
    const auto ownContains = [&](std::string_view word) {
        if (!ownFolded) {
            for (const std::optional<std::string_view>& text : texts) {
                if (text) ownTexts[ownCount++] = foldedForSearch(*text);
            }
            ownFolded = true;
        }
        return std::any_of(ownTexts.begin(), ownTexts.begin() + static_cast<std::ptrdiff_t>(ownCount),
                           [&](const std::string& text) { return text.find(word) != std::string::npos; });
    };
    const auto projectContains = [&](std::string_view part) { return anyContains(projectTexts.of(project), part); };
    return termsMatch(terms, number ? std::optional<std::string_view>(*number) : std::nullopt, ownContains,
                      projectContains);
}

// ---------------------------------------------------------------------------
// What searches keep between keystrokes

constexpr std::size_t textPlaces = std::tuple_size_v<MRSearchTexts>;

// A list's rows as last folded: each row's texts as given (to tell whether the
// list changed) and folded, its number's digits and its project.
struct MRSearch::Folded {
    // Places are kept as offsets because `raw` and `folded` may move in memory while rows are
    // still being appended.
    struct Row {
        std::optional<std::int64_t> iid;
        std::uint32_t raw = 0;    // where the row's texts start in `raw`
        std::uint32_t folded = 0; // where its folded texts, then its digits, start in `folded`
        std::array<std::uint32_t, textPlaces> rawLength{};
        std::array<std::uint32_t, textPlaces> foldedLength{};
        std::uint32_t numberLength = 0;
        std::uint32_t project = 0; // index into `projects`
    };

    // Identifies the kind of row. Only lists with the same tag are compared, since `fieldsOf`
    // reads the row's memory as that kind.
    const void* type = nullptr;
    std::uint64_t lastUse = 0;
    std::vector<Row> rows;
    std::string raw;
    std::string folded;
    std::vector<std::optional<std::string>> projects;
    // Backs the span that pick returns, so that span lasts only until the next pick on this folded
    // list.
    std::vector<const void*> hits;

    // Whether the rows are those folded last, texts, numbers and projects alike.
    bool holds(const char* list, std::size_t count, std::size_t stride, FieldsOf fieldsOf) const {
        // Checked first, so that `i` is a valid index into `rows` throughout the loop.
        if (count != rows.size()) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const RowFields fields = fieldsOf(list + i * stride);
            const Row& row = rows[i];
            if (fields.iid != row.iid) return false;
            const std::optional<std::string>& project = projects[row.project];
            if (fields.project.has_value() != project.has_value() || (project && *fields.project != *project))
                return false;
            std::size_t at = row.raw;
            for (std::size_t place = 0; place < textPlaces; ++place) {
                // An absent text compares equal to an empty one. That changes no result, since
                // neither can contain a word and words are never empty.
                const std::string_view text = fields.texts[place].value_or(std::string_view());
                if (text != std::string_view(raw).substr(at, row.rawLength[place])) return false;
                at += row.rawLength[place];
            }
        }
        return true;
    }

    // Appends each row's folded texts in place order and then its digits. Texts that fold to "fix"
    // and "ann" with number 12 add "fixann12", with lengths 3 and 3 and a number length of 2;
    // eachMatch finds the parts again from these lengths.
    void rebuild(const char* list, std::size_t count, std::size_t stride, FieldsOf fieldsOf) {
        rows.clear();
        raw.clear();
        folded.clear();
        projects.clear();
        rows.reserve(count);
        std::size_t lastProject = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const RowFields fields = fieldsOf(list + i * stride);
            Row row;
            row.iid = fields.iid;
            row.project = projectIndex(fields.project, lastProject);
            lastProject = row.project;
            row.raw = std::uint32_t(raw.size());
            row.folded = std::uint32_t(folded.size());
            for (std::size_t place = 0; place < textPlaces; ++place) {
                // The lengths stay 0 for an absent text, so the offsets of the places after it
                // still add up.
                if (!fields.texts[place]) continue;
                const std::string_view text = *fields.texts[place];
                raw.append(text);
                row.rawLength[place] = std::uint32_t(text.size());
                const std::size_t before = folded.size();
                folded += foldedForSearch(text);
                row.foldedLength[place] = std::uint32_t(folded.size() - before);
            }
            if (row.iid) {
                const std::string digits = formatInteger(*row.iid);
                folded += digits;
                row.numberLength = std::uint32_t(digits.size());
            }
            rows.push_back(row);
        }
    }

    // Gives equal projects one index, so their texts need looking up once per search rather than
    // once per row. The previous row's project is tried first, which settles runs of the same
    // project in one comparison.
    std::uint32_t projectIndex(std::optional<std::string_view> project, std::size_t last) {
        const auto same = [&](const std::optional<std::string>& known) {
            // Two absent projects are equal, and an absent one differs from an empty string.
            return known.has_value() == project.has_value() && (!known || *known == *project);
        };
        if (last < projects.size() && same(projects[last])) return std::uint32_t(last);
        for (std::size_t i = 0; i < projects.size(); ++i) {
            if (same(projects[i])) return std::uint32_t(i);
        }
        projects.push_back(project ? std::optional<std::string>(*project) : std::nullopt);
        return std::uint32_t(projects.size() - 1);
    }
};

class MRSearch::Memory {
public:
    // Lists of one kind of row kept at once (the popover filters a few).
    static constexpr std::size_t listsPerKind = 4;

    // Held by pointer so that a reference returned by fold stays valid when the vector grows.
    std::vector<std::unique_ptr<Folded>> lists;
    // Counts calls of fold and serves as the clock for `lastUse`.
    std::uint64_t uses = 0;
};

std::shared_ptr<MRSearch::Memory> MRSearch::newMemory() {
    return std::make_shared<Memory>();
}

// Recognises a list by its contents and not by its address, so a copied list with equal rows finds
// the same folded texts. This is also why pick and countKept take the rows again: the stored copy
// holds no pointer to them that could be relied on.
MRSearch::Folded& MRSearch::fold(const void* rows, std::size_t count, std::size_t stride, const void* type,
                                 FieldsOf fieldsOf) const {
    if (!memory_) memory_ = newMemory();
    Memory& memory = *memory_;
    const auto* list = static_cast<const char*>(rows);
    const std::uint64_t use = ++memory.uses;
    Folded* oldest = nullptr;
    std::size_t sameKind = 0;
    for (const auto& folded : memory.lists) {
        if (folded->type != type) continue;
        if (folded->holds(list, count, stride, fieldsOf)) {
            folded->lastUse = use;
            return *folded;
        }
        // Reached only by lists of this kind that do not match; the least recently used of them is
        // the one to overwrite.
        ++sameKind;
        if (!oldest || folded->lastUse < oldest->lastUse) oldest = folded.get();
    }
    // A list met for the first time, or changed since: folded once, here.
    if (sameKind < Memory::listsPerKind || !oldest) {
        // While fewer than four lists of this kind are kept, a new or changed one gets its own
        // place. With four kept, a fifth replaces the one used longest ago, and other kinds are
        // not touched.
        memory.lists.push_back(std::make_unique<Folded>());
        oldest = memory.lists.back().get();
        oldest->type = type;
    }
    oldest->lastUse = use;
    oldest->rebuild(list, count, stride, fieldsOf);
    return *oldest;
}

namespace {

// Calls `found` with the index of each row of the folded list that matches.
template <class Found>
void eachMatch(const std::vector<MRSearch::Term>& terms, const MRSearch::Folded& folded, ProjectScope const& scope,
               Found&& found) {
    // Made anew for each pass, so paths and chips come from the scope given now; the folded list
    // stores only the project names.
    MRSearch::ProjectTexts projectTexts(scope);
    // One slot per distinct project, filled when a term first asks for it.
    std::vector<const std::vector<std::string>*> projectFolds(folded.projects.size(), nullptr);
    const std::string_view foldedTexts = folded.folded;
    for (std::size_t i = 0; i < folded.rows.size(); ++i) {
        const MRSearch::Folded::Row& row = folded.rows[i];
        std::size_t numberAt = row.folded;
        // The digits follow the row's folded texts, so the sum of the text lengths leads to them.
        for (const std::uint32_t length : row.foldedLength)
            numberAt += length;
        const std::optional<std::string_view> number =
            row.iid ? std::optional<std::string_view>(foldedTexts.substr(numberAt, row.numberLength))
                    : std::nullopt;
        // Each text is searched separately. They lie side by side in one string, and a search
        // across them could match the end of a title joined to the start of an author.
        const auto ownContains = [&](std::string_view word) {
            std::size_t at = row.folded;
            for (const std::uint32_t length : row.foldedLength) {
                if (length >= word.size() && foldedTexts.substr(at, length).find(word) != std::string_view::npos)
                    return true;
                at += length;
            }
            return false;
        };
        const auto projectContains = [&](std::string_view part) {
            const std::vector<std::string>*& texts = projectFolds[row.project];
            if (!texts) {
                const std::optional<std::string>& project = folded.projects[row.project];
                texts = &projectTexts.of(project ? std::optional<std::string_view>(*project) : std::nullopt);
            }
            return anyContains(*texts, part);
        };
        if (termsMatch(terms, number, ownContains, projectContains)) found(i);
    }
}

} // namespace

// `folded` must come from fold on these same rows, because indexes found in the one are used to
// address the other. The result points into the caller's list, which has to stay in place while
// the span is used.
std::span<const void* const> MRSearch::pick(Folded& folded, const void* rows, std::size_t stride,
                                            const ProjectScope& scope, Keep keep, const void* context) const {
    const auto* list = static_cast<const char*>(rows);
    folded.hits.clear();
    eachMatch(terms, folded, scope, [&](std::size_t i) {
        const void* row = list + i * stride;
        // `keep` is asked only about rows that already match the terms; without it they are all
        // taken.
        if (!keep || keep(row, context)) folded.hits.push_back(row);
    });
    return folded.hits;
}

// Counts by the same test as pick but leaves `hits` alone, so a span from an earlier pick on this
// list remains usable.
std::int64_t MRSearch::countKept(Folded& folded, const void* rows, std::size_t stride, const ProjectScope& scope,
                                 Keep keep, const void* context) const {
    const auto* list = static_cast<const char*>(rows);
    std::int64_t count = 0;
    eachMatch(terms, folded, scope, [&](std::size_t i) {
        if (!keep || keep(list + i * stride, context)) ++count;
    });
    return count;
}

} // namespace tessaline
