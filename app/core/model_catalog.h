// The models a provider offers, as the bot lists them with `models --json`
// (Claude Code) and `models --json --provider codex` (Codex): display names,
// aliases, the effort levels each model accepts and the provider's default.
// One catalog per provider is cached in the bot's state folder
// (BotPaths::modelsFile) so that the pickers have a list right after a start.
#pragma once

#include "core/date.h"
#include "core/forge.h"
#include "core/json_value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct ModelCatalog {
    struct Entry {
        std::string value;         // what a configuration stores: an alias or a model id; never empty
        std::string resolvedModel; // the model id the value stands for now
        std::string displayName;
        std::string description;           // may be empty
        std::optional<std::string> family; // the pass-2 budget key ("opus", "sonnet" …)
        bool alias = false;                // a moving alias rather than a fixed version
        std::vector<std::string> efforts;  // accepted effort levels; empty: none
        bool isDefault = false;            // the provider's default model

        const std::string& id() const { return value; }

        // One element of "models". Absent unless it is an object with a
        // non-empty string "value" (taken as written, spaces included). The
        // other members fall back when missing or of another kind: the resolved
        // model and display name to the value, the description to "", alias to
        // value ≠ resolved model, efforts to none (non-string items skipped),
        // isDefault to false. A missing "family" is derived from the resolved
        // model; one of another kind (null …) gives none.
        static std::optional<Entry> from(const JSONValue& json);

        bool operator==(const Entry&) const = default;
    };

    std::optional<Date> generatedAt;
    Provider provider = Provider::claude;
    std::optional<std::string> claudeVersion;
    std::optional<std::string> codexVersion; // the document's "cliVersion"
    std::vector<Entry> models;               // document order
    JSONValue document;                      // the whole answer, unknown keys included

    bool operator==(const ModelCatalog&) const = default;

    // How old a catalog may grow before the bot is asked again, in seconds.
    static constexpr double refreshInterval = 300.0;

    // The catalog of a parsed answer. Throws JSONParseError "model catalog
    // without a models list" (offset 0) unless the document is an object with
    // a "models" array. "provider" exactly "codex" makes a Codex catalog;
    // anything else a Claude one. Bad elements of "models" are left out.
    static ModelCatalog parse(const JSONValue& document);
    // The command's standard output: the JSON reader's errors pass through.
    static ModelCatalog parse(std::string_view output);

    // A cache file; absent when it is missing, unreadable, not a regular file
    // (read without blocking), too large, not UTF-8, not JSON or without a
    // models list.
    static std::optional<ModelCatalog> load(const std::string& path);

    // Writes the cache file with the atomic writer (core/safe_file.h): makes
    // the folder when needed, writes serialized() to a new temporary file
    // beside it (never through a link) and renames it onto the path, so that
    // the path holds either the old file or the whole new one. Throws
    // FileAccessError ("<path>: <reason>"); the temporary file never stays.
    void save(const std::string& path) const;

    // The document, pretty with two-space indentation, and one line feed.
    std::string serialized() const;

    // The entry a model name denotes: the name is trimmed and lower-cased
    // (blank: none) and compared so with every entry's value first, then with
    // every resolved model; the first hit in document order wins.
    std::optional<Entry> entry(std::string_view name) const;
    // The same without copying; nullptr when the name is unknown.
    const Entry* find(std::string_view name) const;
    bool isKnown(std::string_view name) const { return find(name) != nullptr; }
    // The efforts the model accepts; none for an unknown model (an empty list:
    // known, accepts no effort).
    std::optional<std::vector<std::string>> efforts(std::string_view name) const;
    // The first entry marked as the default.
    std::optional<Entry> defaultEntry() const;

    // Both texts trimmed of white space and line breaks and lower-cased are equal.
    static bool matches(std::string_view a, std::string_view b);

    // Whether to ask the bot again: never succeeded, the last attempt failed,
    // `interval` seconds or more have passed, or the clock went back.
    static bool needsRefresh(std::optional<Date> lastSuccess, bool hasError, Date now,
                             double interval = refreshInterval);
};

} // namespace tessaline
