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

std::optional<std::int64_t> searchIid(const DryRunReport::Decision& row) {
    return row.iid;
}
const std::optional<std::string>& searchProject(const DryRunReport::Decision& row) {
    return row.project;
}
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
MRSearchTexts searchTexts(const RunRecord& row) {
    return {row.title, row.author, row.ticket};
}

std::optional<MRSearch::Term> MRSearch::Term::from(std::string_view piece) {
    std::string folded = foldedForSearch(piece);
    // A piece that folds to nothing (combining marks alone) looks for nothing.
    if (folded.empty()) return std::nullopt;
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
    const std::optional<std::string> number =
        iid ? std::optional<std::string>(formatInteger(*iid)) : std::nullopt;
    const auto numberBegins = [&](std::string_view digits) {
        return number && std::string_view(*number).starts_with(digits);
    };

    // The row's own texts are folded when a word first needs them.
    std::array<std::string, std::tuple_size_v<MRSearchTexts>> ownTexts;
    std::size_t ownCount = 0;
    bool ownFolded = false;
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
    const auto projectContains = [&](std::string_view part) {
        const std::vector<std::string>& folded = projectTexts.of(project);
        return std::any_of(folded.begin(), folded.end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    };

    for (const Term& term : terms) {
        switch (term.kind) {
        case Term::Kind::word:
            if (isDigits(term.text) && numberBegins(term.text)) break;
            if (ownContains(term.text) || projectContains(term.text)) break;
            return false;
        case Term::Kind::number:
            if (!numberBegins(term.text)) return false;
            if (term.project && !projectContains(*term.project)) return false;
            break;
        }
    }
    return true;
}

} // namespace tessaline
