#include "core/mr_search.h"

#include "core/numbers.h"
#include "core/project_scope.h"
#include "core/text.h"

#include <algorithm>

#include <unicode/utf8.h>

namespace tessaline {

namespace {

bool isMark(char c) { return c == '!' || c == '#'; }

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutMarksAround(std::string_view text) {
    while (!text.empty() && isMark(text.front())) text.remove_prefix(1);
    while (!text.empty() && isMark(text.back())) text.remove_suffix(1);
    return text;
}

// The pieces of the text between runs of white space (line breaks included).
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> found;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    for (int32_t at = 0; at < length;) {
        const int32_t here = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            if (here > start) found.push_back(text.substr(start, here - start));
            start = at;
        }
    }
    if (length > start) found.push_back(text.substr(start));
    return found;
}

} // namespace

#define TESSA_SEARCHABLE(Row, iidExpr, projectExpr, ...)                                                       \
    std::optional<std::int64_t> searchIid(const Row& row) { return iidExpr; }                                  \
    const std::optional<std::string>& searchProject(const Row& row) { return projectExpr; }                    \
    MRSearchTexts searchTexts(const Row& row) { return MRSearchTexts{__VA_ARGS__}; }

TESSA_SEARCHABLE(DryRunReport::Decision, row.iid, row.project, row.title, row.author)
TESSA_SEARCHABLE(DryRunReport::Entry, row.decision.iid, row.decision.project, row.decision.title, row.decision.author)
TESSA_SEARCHABLE(RereviewCandidate, row.decision.iid, row.decision.project, row.decision.title, row.decision.author)
TESSA_SEARCHABLE(DryRunReport::HumanReviewItem, row.iid, row.project, row.title, row.author)
TESSA_SEARCHABLE(DryRunReport::Failure, row.iid, row.project, row.title, row.message)
TESSA_SEARCHABLE(BotState::InProgressJob, row.iid, row.project, row.title, row.author)
TESSA_SEARCHABLE(RunRecord, row.iid, row.project, row.title, row.author, row.ticket)

#undef TESSA_SEARCHABLE

std::optional<MRSearch::Term> MRSearch::Term::from(std::string_view piece) {
    std::string folded = foldedForSearch(piece);
    const auto mark = folded.find_last_of("!#");
    if (mark == std::string::npos) return word(std::move(folded));

    const std::string_view whole = folded;
    const std::string_view after = whole.substr(mark + 1);
    const std::string_view before = withoutMarksAround(whole.substr(0, mark));
    if (after.empty()) {
        if (before.empty()) return std::nullopt;
        return word(std::string(before));
    }
    if (isDigits(after)) {
        return number(std::string(after), before.empty() ? std::nullopt : std::optional<std::string>(before));
    }
    return word(std::move(folded));
}

MRSearch::MRSearch(std::string_view text) {
    for (const std::string_view piece : pieces(text)) {
        if (std::optional<Term> term = Term::from(piece)) terms.push_back(std::move(*term));
    }
}

const std::vector<std::string>& MRSearch::ProjectTexts::of(const std::optional<std::string>& project) {
    for (const auto& [key, texts] : known_) {
        if (key == project) return texts;
    }
    std::vector<std::string> texts{foldedForSearch(scope_.path(project))};
    if (std::optional<std::string> chip = scope_.chip(project)) texts.push_back(foldedForSearch(*chip));
    known_.emplace_back(project, std::move(texts));
    return known_.back().second;
}

bool MRSearch::matchesFields(std::optional<std::int64_t> iid, const std::optional<std::string>& project,
                             const MRSearchTexts& texts, ProjectTexts& projectTexts) const {
    if (terms.empty()) return true;
    const std::optional<std::string> number = iid ? std::optional<std::string>(formatInteger(*iid)) : std::nullopt;
    const auto numberBegins = [&](std::string_view digits) {
        return number && std::string_view(*number).starts_with(digits);
    };

    // The row's own texts are folded when a term first needs them.
    std::optional<std::vector<std::string>> ownTexts;
    const auto projects = [&]() -> const std::vector<std::string>& { return projectTexts.of(project); };
    const auto own = [&]() -> const std::vector<std::string>& {
        if (!ownTexts) {
            ownTexts.emplace();
            for (const std::optional<std::string_view>& text : texts) {
                if (text) ownTexts->push_back(foldedForSearch(*text));
            }
        }
        return *ownTexts;
    };
    const auto anyContains = [](const std::vector<std::string>& haystack, std::string_view needle) {
        return std::any_of(haystack.begin(), haystack.end(),
                           [&](const std::string& text) { return text.find(needle) != std::string::npos; });
    };

    for (const Term& term : terms) {
        switch (term.kind) {
        case Term::Kind::word:
            if (isDigits(term.text) && numberBegins(term.text)) break;
            if (anyContains(own(), term.text) || anyContains(projects(), term.text)) break;
            return false;
        case Term::Kind::number:
            if (!numberBegins(term.text)) return false;
            if (term.project && !anyContains(projects(), *term.project)) return false;
            break;
        }
    }
    return true;
}

} // namespace tessaline
