/*
 * Builds a ReviewDocument from parsed JSON, taking what it can read and leaving the rest at its
 * defaults. The object form of ReviewDocument::from drives the work: it copies the plain text
 * members and hands each array to a reader for blocks, texts or findings. Findings and further
 * sections read their own nested blocks through the same block reader. Only a missing value or one
 * that is not an object makes the whole result absent; a bad entry costs just that entry.
 */
#include "core/review_document.h"

// GCC 12 reports a false "may be used uninitialized" when a vector of block
// variants holding optional texts grows.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "core/json_members.h"
#include "core/text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace tessaline {

namespace {

// Lower-cases after canonical composition, so a decomposed "Otázka" reads
// like the composed one.
std::string normalisedLowercase(std::string_view code) {
    // If the normaliser is unavailable or fails, the code is lower-cased as it came, so plain
    // codes such as "P1" are still recognised.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string composed(code);
    if (U_SUCCESS(status)) {
        icu::UnicodeString normalised =
            nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(code.data(), code.size())), status);
        if (U_SUCCESS(status)) {
            composed.clear();
            normalised.toUTF8String(composed);
        }
    }
    return lowercased(composed);
}

// The title is the one member a finding must have; without it the entry is dropped. A missing
// severity is read as the empty code, which gives the kind `other`.
std::optional<ReviewDocument::Finding> readFinding(const JSONValue& entry) {
    std::optional<std::string> title = stringMember(&entry, "title");
    if (!title) return std::nullopt;
    ReviewDocument::Finding finding;
    finding.severity = ReviewDocument::Severity::fromCode(stringMember(&entry, "severity").value_or(""));
    finding.title = std::move(*title);
    finding.location = stringMember(&entry, "location");
    finding.blocks = ReviewDocument::blocks(entry.find("blocks"));
    finding.suggestion = stringMember(&entry, "suggestion");
    return finding;
}

// Serves both "findings" and "remaining", which share one entry format. A null item range means
// the value is not an array and gives an empty list.
std::vector<ReviewDocument::Finding> readFindings(const JSONValue* json) {
    std::vector<ReviewDocument::Finding> findings;
    JSONItemRange items = json != nullptr ? json->items() : JSONItemRange();
    if (items == nullptr) return findings;
    for (const JSONValue& entry : *items) {
        if (auto finding = readFinding(entry)) findings.push_back(std::move(*finding));
    }
    return findings;
}

} // namespace

ReviewDocument::Severity ReviewDocument::Severity::fromCode(std::string_view code) {
    const std::string lower = normalisedLowercase(code);
    if (lower == "p1") return of(Kind::p1);
    if (lower == "p2") return of(Kind::p2);
    if (lower == "p3") return of(Kind::p3);
    if (lower == "nit") return of(Kind::nit);
    if (lower == "otázka" || lower == "otazka" || lower == "question") return of(Kind::question);
    // Keeps the code exactly as passed, not the lower-cased form used for the comparisons, so
    // "Blocker" stays "Blocker".
    return other(std::string(code));
}

std::optional<ReviewDocument::Closed> ReviewDocument::Closed::from(const JSONValue* json) {
    // An empty object still gives a Closed, with no sha and no items, so callers can tell it from
    // an absent one.
    if (json == nullptr || !json->isObject()) return std::nullopt;
    Closed closed;
    closed.sha = stringMember(json, "sha");
    closed.items = texts(json->find("items"));
    return closed;
}

std::vector<ReviewDocument::Block> ReviewDocument::blocks(const JSONValue* json) {
    std::vector<Block> blocks;
    JSONItemRange items = json != nullptr ? json->items() : JSONItemRange();
    if (items == nullptr) return blocks;
    for (const JSONValue& entry : *items) {
        // An absent type equals neither literal below, so such an entry is read by its text alone.
        const std::optional<std::string> type = stringMember(&entry, "type");
        if (type == "list") {
            const JSONValue* ordered = entry.find("ordered");
            blocks.push_back(List{ordered != nullptr ? ordered->boolValue().value_or(false) : false,
                                  texts(entry.find("items"))});
        } else if (type == "code") {
            // The block is built inside the vector and filled through this reference, which holds
            // only until the vector grows again. Finish with it before adding another block.
            Code& code = std::get<Code>(blocks.emplace_back(std::in_place_type<Code>));
            code.language = stringMember(&entry, "language");
            code.text = stringMember(&entry, "text").value_or("");
        } else if (auto text = stringMember(&entry, "text")) {
            blocks.push_back(Paragraph{std::move(*text)});
        }
    }
    return blocks;
}

std::vector<std::string> ReviewDocument::texts(const JSONValue* json) {
    std::vector<std::string> texts;
    JSONItemRange items = json != nullptr ? json->items() : JSONItemRange();
    if (items == nullptr) return texts;
    for (const JSONValue& entry : *items) {
        // Entries that are not strings are skipped without a gap: ["a", 3, "b"] gives "a" and "b".
        if (auto text = entry.stringPtr()) texts.emplace_back(*text);
    }
    return texts;
}

std::optional<ReviewDocument> ReviewDocument::from(const std::optional<JSONValue>& json) {
    // An empty optional becomes a null pointer, which the overload below answers with absent.
    return from(json ? &*json : nullptr);
}

std::optional<ReviewDocument> ReviewDocument::from(const JSONValue* json) {
    if (json == nullptr || !json->isObject()) return std::nullopt;
    ReviewDocument document;
    document.source = stringMember(json, "source");
    document.headSha = stringMember(json, "headSha");
    document.rereviewOf = stringMember(json, "rereviewOf");
    document.intro = blocks(json->find("intro"));
    document.findings = readFindings(json->find("findings"));
    document.remaining = readFindings(json->find("remaining"));
    document.closed = Closed::from(json->find("closed"));
    document.nits = texts(json->find("nits"));
    document.good = texts(json->find("good"));
    // A section needs a title to be kept, but its blocks may be empty.
    if (const JSONValue* other = json->find("other"); other != nullptr && other->items() != nullptr) {
        for (const JSONValue& entry : *other->items()) {
            if (auto title = stringMember(&entry, "title")) {
                document.other.push_back(Section{std::move(*title), blocks(entry.find("blocks"))});
            }
        }
    }
    // A verdict that is not an object leaves the default one: no recommendation and an empty text.
    if (const JSONValue* verdict = json->find("verdict"); verdict != nullptr && verdict->isObject()) {
        document.verdict.recommendation = stringMember(verdict, "recommendation");
        document.verdict.text = stringMember(verdict, "text").value_or("");
    }
    document.text = stringMember(json, "text").value_or("");
    return document;
}

} // namespace tessaline
