#include "core/project_identity.h"

#include "core/forge.h"
#include "core/json_value.h"
#include "core/text.h"

#include <charconv>
#include <limits>

namespace tessaline {

namespace {

std::string decimal(std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// An optional single sign and one or more ASCII digits, within 64 bits.
std::optional<std::int64_t> strictInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = std::uint64_t(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

std::optional<std::string> stringMember(const JSONValue& json, std::string_view key) {
    const JSONValue* member = json.find(key);
    if (!member) return std::nullopt;
    return member->stringValue();
}

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashOf(const std::optional<std::string>& text) {
    return text ? std::hash<std::string>{}(*text) : 0x51ed270b27f5a3c1ULL;
}

} // namespace

std::string ProjectKey::make(std::string_view forge, std::string_view host, std::string_view path,
                             std::string_view homeHost) {
    std::string lowerHost = lowercased(host);
    if (forge == "gitlab" && lowerHost == lowercased(homeHost)) return std::string(path);
    return lowerHost + "/" + std::string(path);
}

std::string MergeRequestKey::string(const std::optional<std::string>& project, std::int64_t iid) {
    if (!project) return decimal(iid);
    return *project + "!" + decimal(iid);
}

std::optional<MergeRequestRef> MergeRequestKey::parse(std::string_view text) {
    // "!" is ASCII, so the last "!" byte is the last "!" character.
    std::size_t bang = text.rfind('!');
    if (bang == std::string_view::npos) {
        auto iid = strictInteger(text);
        if (!iid) return std::nullopt;
        return MergeRequestRef{std::nullopt, *iid};
    }
    std::string_view project = text.substr(0, bang);
    auto iid = strictInteger(text.substr(bang + 1));
    if (project.empty() || !iid) return std::nullopt;
    return MergeRequestRef{std::string(project), *iid};
}

std::string ProjectPlace::platform() const {
    return forgeLabel(forge) + " · " + host;
}

std::optional<std::string> ProjectPlace::mergeRequestURL(std::int64_t iid) const {
    return tessaline::mergeRequestURL(std::string_view(forge), host, path, iid);
}

std::optional<ProjectAccount> ProjectAccount::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto id = stringMember(json, "id");
    auto forge = stringMember(json, "forge");
    auto host = stringMember(json, "host");
    if (!id || !forge || !host) return std::nullopt;
    return ProjectAccount{.id = std::move(*id),
                          .forge = std::move(*forge),
                          .host = std::move(*host),
                          .user = stringMember(json, "user"),
                          .name = stringMember(json, "name"),
                          .problem = stringMember(json, "problem")};
}

std::string ProjectAccount::title() const {
    std::string result = forgeLabel(forge) + " · " + host;
    std::optional<std::string> who = nonBlank(user);
    if (forge == "bitbucket") {
        if (auto display = nonBlank(name)) who = std::move(display);
    }
    if (who) result += " · " + *who;
    return result;
}

} // namespace tessaline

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
