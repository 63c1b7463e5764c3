#include "core/labels_run_error.h"

#include "core/labels.h"
#include "core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <optional>
#include <utility>

namespace tessaline::Labels {

namespace {

using namespace std::string_view_literals;

// Codes of a merge request whose state, checked again just before posting,
// stopped the comment.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> recheckReasons{{
    {"closed"sv, "zavřeno"sv},
    {"merged"sv, "už sloučeno"sv},
    {"head-moved"sv, "mezitím přibyl nový commit"sv},
    {"self-approved"sv, "už schváleno námi"sv},
    {"superseded-approvals"sv, "už schválili dva kolegové"sv},
    {"superseded-reviews"sv, "už zrecenzovali dva kolegové"sv},
    {"already-posted"sv, "náš komentář k této hlavě už je odeslaný"sv},
}};

// Why the bot's own check of a comment rejected it.
std::string validationProblem(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> problems{{
        {"ai-trace"sv, "v komentáři zůstala stopa AI"sv},
        {"diacritics"sv, "komentář je bez diakritiky"sv},
        {"header"sv, "nesedí hlavička komentáře"sv},
        {"verdict-line"sv, "chybí závěrečný verdikt"sv},
        {"verdict-mismatch"sv, "verdikt nesedí s doporučením"sv},
        {"approve-over-blocker"sv, "approve přes otevřený P1/P2"sv},
        {"length"sv, "komentář je moc krátký, nebo moc dlouhý"sv},
        {"secret"sv, "komentář obsahuje tajný údaj"sv},
    }};
    for (const auto& [key, text] : problems)
        if (key == code) return std::string(text);
    return std::string(code);
}

// The decimal digit (any script) that starts `text`, as its UTF-8 bytes;
// absent when `text` does not start with one.
std::optional<std::string_view> leadingDigit(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int32_t offset = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    if (c < 0 || !u_isdigit(c)) return std::nullopt;
    return text.substr(0, static_cast<std::size_t>(offset));
}

bool startsWithExitStatus(std::string_view lower) {
    constexpr auto prefix = "exit "sv;
    return lower.starts_with(prefix) && leadingDigit(lower.substr(prefix.size())).has_value();
}

// Why one of the two model passes failed, from the failure's detail.
std::optional<std::string> passFailure(std::string_view detail) {
    const std::string lower = lowercased(detail);
    const std::string_view d = lower;
    auto contains = [d](std::string_view part) { return d.find(part) != std::string_view::npos; };
    if (contains("cybersecurity risk")) return "OpenAI odmítl obsah jako bezpečnostní riziko";
    if (contains("at capacity")) return "model byl přetížený, bot to zkusí znovu";
    if (contains("not logged in") || contains("/login")) return "CLI není přihlášené";
    if (contains("usage limit") || contains("rate limit") || contains("credits") || contains("429"))
        return "narazil na limit předplatného";
    if (contains("workspace routing")) return "výpadek služby Codex";
    if (d.starts_with("timeout") || contains("timed out")) return "vypršel čas";
    if (d.starts_with("no-result-file")) return "model nevrátil výsledek";
    if (d.starts_with("schema-invalid")) return "výsledek neměl očekávaný tvar";
    if (d.starts_with("missing-files")) return "model nezapsal soubor s nálezy";
    if (d.starts_with("codex-host")) return "Codex se nespustil";
    if (contains("max_turns")) return "došly tahy";
    if (contains("max_budget")) return "překročil cenový strop průchodu";
    if (d.starts_with("exit-code") || startsWithExitStatus(d)) return "CLI skončilo chybou";
    return std::nullopt;
}

std::string validationText(std::string_view codes) {
    std::string out = "Neodesláno: ";
    bool first = true;
    while (true) {
        const std::size_t comma = codes.find(',');
        const std::string_view piece = codes.substr(0, comma);
        if (!piece.empty()) {
            if (!first) out += ", ";
            out += validationProblem(trimmedSpacesAndTabs(piece));
            first = false;
        }
        if (comma == std::string_view::npos) break;
        codes.remove_prefix(comma + 1);
    }
    return out;
}

// "pass<N> failed: <detail>" with N a single digit; absent for any other text.
std::optional<std::string> passFailureText(std::string_view error) {
    constexpr auto pass = "pass"sv;
    constexpr auto failed = " failed: "sv;
    constexpr auto fallback = "claude after OpenAI flagged the content: "sv;
    if (!error.starts_with(pass)) return std::nullopt;
    const auto digit = leadingDigit(error.substr(pass.size()));
    if (!digit) return std::nullopt;
    std::string_view detail = error.substr(pass.size() + digit->size());
    if (!detail.starts_with(failed)) return std::nullopt;
    detail.remove_prefix(failed.size());

    std::string head = "Průchod ";
    head += *digit;
    if (detail.starts_with(fallback)) {
        detail.remove_prefix(fallback.size());
        head += " (Claude místo Codexu)";
    }
    if (auto text = passFailure(detail)) return head + ": " + *text;
    return leadIn(head + " selhal", detail);
}

} // namespace

std::string runError(std::string_view error) {
    for (const auto& [code, text] : recheckReasons)
        if (code == error) return std::string(text);

    constexpr auto validation = "validation: "sv;
    if (error.starts_with(validation)) return validationText(error.substr(validation.size()));

    if (auto text = passFailureText(error)) return *text;

    if (error.starts_with("publish failed: ")) return "Komentář se nepodařilo odeslat, bot to zkusí znovu";
    if (error.starts_with("codex-models: ")) return "Codex nevrátil seznam modelů, bot to zkusí znovu";

    constexpr auto approve = "approve failed: "sv;
    if (error.starts_with(approve))
        return bracketed("Komentář odešel, approve se nepovedlo", error.substr(approve.size()));

    return std::string(error);
}

} // namespace tessaline::Labels
