/*
 * Reads the bot's minimum-version demand from JSON. The overloads for a reference and an optional
 * hand over to the pointer version, which accepts the demand only if its version text passes a
 * regular-expression check of its beginning. The version is not parsed or compared here.
 */
#include "core/update_requirement.h"

#include "core/text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace tessaline {

namespace {

// "^\s*[vV]?\d" with the regular-expression engine's own white-space and
// decimal-digit classes; only the beginning of the text is examined.
bool looksLikeVersion(std::string_view text) {
    // Compiled once, on first use; each call then makes its own matcher. If compiling fails, the
    // pointer stays null and every version is refused from then on.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString(u"^\\s*[vV]?\\d"), 0, parseError, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (!pattern) return false;
    // The matcher refers to this text without copying it, so the text must stay alive until
    // matching is done.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return false;
    // Anchored at the start but not at the end, so "v2.1-beta" passes while "beta 2" does not.
    const bool found = matcher->lookingAt(status);
    return U_SUCCESS(status) && found;
}

} // namespace

std::optional<UpdateRequirement> UpdateRequirement::from(const JSONValue* json) {
    if (json == nullptr || !json->isObject()) return std::nullopt;
    const JSONValue* minimum = json->find("minimumVersion");
    auto version = minimum ? minimum->stringPtr() : std::nullopt;
    if (!version || !looksLikeVersion(*version)) return std::nullopt;

    UpdateRequirement requirement{std::string(*version), std::nullopt};
    // The message is optional: a missing, blank or non-text one leaves the demand valid without an
    // explanation.
    if (const JSONValue* message = json->find("message"))
        if (auto text = message->stringPtr()) requirement.message = nonBlank(*text);
    return requirement;
}

std::optional<UpdateRequirement> UpdateRequirement::from(const JSONValue& json) {
    return from(&json);
}

std::optional<UpdateRequirement> UpdateRequirement::from(const std::optional<JSONValue>& json) {
    return from(json ? &*json : nullptr);
}

} // namespace tessaline
