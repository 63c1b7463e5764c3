// How the bot names projects and merge requests: project keys, the key text
// "<project>!<iid>" (or the bare iid in the default project), and the records
// of one merge request, one reviewed project's place and one forge account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

class JSONValue;

// One merge request: its project key (absent: the bot's default project) and
// its number. Equality tells an absent project and the default project's key
// apart; ProjectScope::isSame treats them as the same merge request.
struct MergeRequestRef {
    std::optional<std::string> project{};
    std::int64_t iid = 0;
    bool operator==(const MergeRequestRef&) const = default;
};

namespace ProjectKey {

// The path for a GitLab project (forge exactly "gitlab") on the home GitLab host
// (hosts compared lower-cased); otherwise the lower-cased host, "/" and the path.
// The path is never changed.
std::string make(std::string_view forge, std::string_view host, std::string_view path,
                 std::string_view homeHost);

} // namespace ProjectKey

namespace MergeRequestKey {

// "<project>!<iid>", or "<iid>" without a project (an empty project still
// gives "!<iid>").
std::string string(const std::optional<std::string>& project, std::int64_t iid);

// Splits at the last "!": the project before it must not be empty, the number
// after it (or the whole text without "!") is an optional sign and ASCII digits
// within 64 bits, with no blanks. Absent for anything else.
std::optional<MergeRequestRef> parse(std::string_view text);

} // namespace MergeRequestKey

// Where a reviewed project lives.
struct ProjectPlace {
    std::string key{};
    std::string path{};
    std::optional<std::string> account{}; // id of a ProjectAccount
    std::string forge{};                  // the bot's forge text, unknown ones kept
    std::string host{};

    bool operator==(const ProjectPlace&) const = default;

    // A GitLab project on the home host: its key is its path.
    bool isHome() const { return key == path; }
    // "<forge label> · <host>".
    std::string platform() const;
    // The merge request's web page on this place's forge (unknown forges read
    // as GitLab); absent when no web address can be formed.
    std::optional<std::string> mergeRequestURL(std::int64_t iid) const;
};

// One forge account of the bot's configuration.
struct ProjectAccount {
    std::string id{};
    std::string forge{};
    std::string host{};
    std::optional<std::string> user{};
    std::optional<std::string> name{};    // display name, shown for Bitbucket accounts
    std::optional<std::string> problem{}; // what the bot finds wrong with the account

    bool operator==(const ProjectAccount&) const = default;

    // An object with string "id", "forge" and "host"; "user", "name" and
    // "problem" are taken when they are strings. Nothing is trimmed.
    static std::optional<ProjectAccount> from(const JSONValue& json);

    // "<forge label> · <host> · <who>", where who is the non-blank name (else
    // user) of a Bitbucket account and the non-blank user of any other.
    std::string title() const;
    // The same with the host and the name (outside text) each in an isolate
    // of its own, for showing.
    std::string isolatedTitle() const;
};

} // namespace tessaline

template <> struct std::hash<tessaline::ProjectPlace> {
    std::size_t operator()(const tessaline::ProjectPlace& place) const noexcept;
};

template <> struct std::hash<tessaline::ProjectAccount> {
    std::size_t operator()(const tessaline::ProjectAccount& account) const noexcept;
};
