// An archived review as the bot stores it beside the comment text: the
// introduction, findings with severities, what remains from an earlier review,
// what was closed since, nits, what is good, further sections and the verdict.
#pragma once

#include "core/json_value.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

struct ReviewDocument {
    struct Paragraph {
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    struct List {
        bool ordered = false;
        std::vector<std::string> items;
        bool operator==(const List&) const = default;
    };
    struct Code {
        std::optional<std::string> language;
        std::string text;
        bool operator==(const Code&) const = default;
    };
    using Block = std::variant<Paragraph, List, Code>;

    // The severity of a finding; `other` keeps the bot's code as written.
    class Severity {
    public:
        enum class Kind { other, p1, p2, p3, nit, question };

        // Case-insensitive (Unicode lower-casing of the normalised code).
        static Severity fromCode(std::string_view code);
        static Severity other(std::string code) { return Severity(Kind::other, std::move(code)); }
        static Severity of(Kind kind) { return Severity(kind, {}); }

        Kind kind() const { return kind_; }
        // The code of `other` (empty for the named kinds).
        const std::string& otherCode() const { return code_; }

        bool operator==(const Severity&) const = default;

    private:
        Severity(Kind kind, std::string code) : kind_(kind), code_(std::move(code)) {}
        Kind kind_;
        std::string code_;
    };

    struct Finding {
        Severity severity = Severity::other("");
        std::string title;
        std::optional<std::string> location;
        std::vector<Block> blocks;
        std::optional<std::string> suggestion;
        bool operator==(const Finding&) const = default;
    };

    struct Closed {
        std::optional<std::string> sha;
        std::vector<std::string> items;
        bool operator==(const Closed&) const = default;

        // Absent unless the value is an object.
        static std::optional<Closed> from(const JSONValue* json);
    };

    struct Section {
        std::string title;
        std::vector<Block> blocks;
        bool operator==(const Section&) const = default;
    };

    struct Verdict {
        std::optional<std::string> recommendation;
        std::string text;
        bool operator==(const Verdict&) const = default;
    };

    std::optional<std::string> source;
    std::optional<std::string> headSha;
    std::optional<std::string> rereviewOf;
    std::vector<Block> intro;
    std::vector<Finding> findings;
    std::vector<Finding> remaining;
    std::optional<Closed> closed;
    std::vector<std::string> nits;
    std::vector<std::string> good;
    std::vector<Section> other;
    Verdict verdict;
    std::string text;

    bool operator==(const ReviewDocument&) const = default;

    // True when the review follows up an earlier one (also for an empty sha).
    bool isRereview() const { return rereviewOf.has_value(); }

    // Lenient: any JSON object gives a document; members of another type take
    // their defaults and unreadable entries are dropped. Absent for a missing
    // value or one that is not an object.
    static std::optional<ReviewDocument> from(const JSONValue* json);
    static std::optional<ReviewDocument> from(const std::optional<JSONValue>& json);

    // Readers of block and text arrays (an array's readable entries in order,
    // anything else gives the empty list).
    static std::vector<Block> blocks(const JSONValue* json);
    static std::vector<std::string> texts(const JSONValue* json);
};

} // namespace tessaline
