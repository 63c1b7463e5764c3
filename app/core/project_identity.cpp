/*
 * Writes and reads the texts that identify projects and merge requests, reads accounts from JSON,
 * builds titles for them and hashes places and accounts. MergeRequestKey::string() and parse() are
 * counterparts and must change together. The hashes take in the same fields that the defaulted
 * equality compares, so a field added to either struct should be considered for its hash as well.
 */
#include "core/project_identity.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/json_members.h"
#include "core/numbers.h"
#include "core/text.h"

namespace tessaline {

namespace {

void combine(std::size_t& seed, std::size_t value) {
    // The shifted seed makes the result depend on the order of the calls, so equal texts in
    // different fields do not simply cancel out as with a plain XOR.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashOf(const std::optional<std::string>& text) {
    // An absent text gets a fixed value of its own instead of sharing the hash of an empty string,
    // because equality tells the two apart.
    return text ? std::hash<std::string>{}(*text) : 0x51ed270b27f5a3c1ULL;
}

} // namespace

std::string ProjectKey::make(std::string_view forge, std::string_view host, std::string_view path,
                             std::string_view homeHost) {
    std::string lowerHost = lowercased(host);
    // With the home host "hosta", the GitLab project "team/app" on "HostA" gets the key
    // "team/app", and on "HostB" it gets "hostb/team/app". The forge is compared as written, the
    // hosts without regard to case.
    if (forge == "gitlab" && lowerHost == lowercased(homeHost)) return std::string(path);
    return lowerHost + "/" + std::string(path);
}

std::string MergeRequestKey::string(const std::optional<std::string>& project, std::int64_t iid) {
    if (!project) return formatInteger(iid);
    return *project + "!" + formatInteger(iid);
}

std::optional<MergeRequestRef> MergeRequestKey::parse(std::string_view text) {
    // "!" is ASCII, so the last "!" byte is the last "!" character.
    std::size_t bang = text.rfind('!');
    // Without a "!" the whole text has to be the number: "42" gives 42 and no project.
    if (bang == std::string_view::npos) {
        auto iid = parseInteger(text);
        if (!iid) return std::nullopt;
        return MergeRequestRef{std::nullopt, *iid};
    }
    // Splitting at the last "!" lets the project itself contain one: "a!b!7" gives project "a!b"
    // and number 7.
    std::string_view project = text.substr(0, bang);
    auto iid = parseInteger(text.substr(bang + 1));
    // "!7" is refused here, although string() writes it for an empty project, so that one form
    // does not read back.
    if (project.empty() || !iid) return std::nullopt;
    return MergeRequestRef{std::string(project), *iid};
}

std::string ProjectPlace::platform() const {
    return forgeLabel(forge) + " · " + host;
}

std::optional<std::string> ProjectPlace::mergeRequestURL(std::int64_t iid) const {
    // The namespace is spelled out because the bare name would find this member function and not
    // the free one.
    return tessaline::mergeRequestURL(std::string_view(forge), host, path, iid);
}

std::optional<ProjectAccount> ProjectAccount::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto id = stringMember(json, "id");
    auto forge = stringMember(json, "forge");
    auto host = stringMember(json, "host");
    // An account missing one of these three is refused as a whole, while the optional texts below
    // just stay absent.
    if (!id || !forge || !host) return std::nullopt;
    return ProjectAccount{.id = std::move(*id),
                          .forge = std::move(*forge),
                          .host = std::move(*host),
                          .user = stringMember(json, "user"),
                          .name = stringMember(json, "name"),
                          .problem = stringMember(json, "problem")};
}

namespace {

// Both titles share this builder so that their layout cannot drift apart; `outside` is applied to
// the host and the name, not to the forge label or the separators.
std::string titleOf(const ProjectAccount& account, std::string (*outside)(std::string_view)) {
    std::string result = forgeLabel(account.forge) + " · " + outside(account.host);
    std::optional<std::string> who = nonBlank(account.user);
    // For Bitbucket the display name replaces the user only when it is not blank, so a blank name
    // still shows the user. With neither, the title ends after the host.
    if (account.forge == "bitbucket") {
        if (auto display = nonBlank(account.name)) who = std::move(display);
    }
    if (who) result += " · " + outside(*who);
    return result;
}

// Gives title() a function of the type titleOf() expects that leaves the text unchanged.
std::string asWritten(std::string_view text) { return std::string(text); }

} // namespace

std::string ProjectAccount::title() const { return titleOf(*this, asWritten); }

std::string ProjectAccount::isolatedTitle() const { return titleOf(*this, isolated); }

} // namespace tessaline

// Equal places must give equal hashes, so the fields are hashed exactly as stored, without
// lower-casing the host.
std::size_t
std::hash<tessaline::ProjectPlace>::operator()(const tessaline::ProjectPlace& place) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = text(place.key);
    tessaline::combine(seed, text(place.path));
    tessaline::combine(seed, tessaline::hashOf(place.account));
    tessaline::combine(seed, text(place.forge));
    tessaline::combine(seed, text(place.host));
    return seed;
}

// All six fields take part, so an account whose problem changes hashes differently and is no
// longer found under its earlier value.
std::size_t
std::hash<tessaline::ProjectAccount>::operator()(const tessaline::ProjectAccount& account) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = text(account.id);
    tessaline::combine(seed, text(account.forge));
    tessaline::combine(seed, text(account.host));
    tessaline::combine(seed, tessaline::hashOf(account.user));
    tessaline::combine(seed, tessaline::hashOf(account.name));
    tessaline::combine(seed, tessaline::hashOf(account.problem));
    return seed;
}
