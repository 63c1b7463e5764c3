/*
 * Names projects and merge requests so that the user can tell them apart, and resolves optional
 * project keys to the default project. Most methods go through path() first, so an absent key and
 * the default project's own key behave alike. shortName() compares a key with the other reviewed
 * keys from their last component back; labels, chips and list names are built on its result. The
 * place map adds the forge for projects away from home, and a project without an entry gets no
 * such mark. Everything is computed anew from the three public fields, so changing them needs no
 * refresh.
 */
#include "core/project_scope.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/numbers.h"

#include <algorithm>

namespace tessaline {

namespace {

// The pieces are views into `key`, so the text behind it must outlive the result. Empty pieces are
// dropped: "a//b/" gives "a" and "b", and an empty key gives none.
std::vector<std::string_view> components(std::string_view key) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // A missing slash is treated as one at the end of the key. That moves `start` to size + 1 and
    // ends the loop after the last piece.
    while (start <= key.size()) {
        std::size_t slash = key.find('/', start);
        if (slash == std::string_view::npos) slash = key.size();
        if (slash > start) parts.push_back(key.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The "/"-separated pieces of a key from the last one back, empty pieces
// skipped, without copying.
class TrailingComponents {
public:
    explicit TrailingComponents(std::string_view key) : rest_(key) {}

    // Returns false and leaves `piece` untouched when nothing but slashes remains. For "a/b" the
    // first call gives "b" and keeps "a/", the second strips the slash and gives "a", the third
    // returns false.
    bool next(std::string_view& piece) {
        while (!rest_.empty() && rest_.back() == '/')
            rest_.remove_suffix(1);
        if (rest_.empty()) return false;
        const std::size_t slash = rest_.rfind('/');
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        piece = rest_.substr(start);
        rest_ = rest_.substr(0, start);
        return true;
    }

private:
    std::string_view rest_;
};

// How many trailing components of `key` (whose components are `own`) another
// key shares, and whether the two keys have the same components altogether.
struct SharedEnd {
    std::size_t count = 0;
    bool whole = false;
};

// Example: own pieces "a", "b" against "x/b" give count 1, not whole. Against "b" the loop runs
// out with count 1, which is still not whole because own has 2 pieces.
SharedEnd sharedEnd(const std::vector<std::string_view>& own, std::string_view other) {
    TrailingComponents pieces(other);
    std::string_view piece;
    SharedEnd shared;
    while (pieces.next(piece)) {
        // A piece beyond the key's own, or a different one, ends what they share.
        if (shared.count == own.size() || piece != own[own.size() - 1 - shared.count]) return shared;
        // The test above checks the count before it indexes; the other order would let the
        // unsigned index wrap once every own piece is matched.
        ++shared.count;
    }
    shared.whole = shared.count == own.size();
    return shared;
}

} // namespace

std::string ProjectScope::path(const std::optional<std::string>& project) const {
    return project ? *project : defaultPath;
}

// The pointer leads into `places`, so it holds only until that entry is removed or the map is
// replaced. Null means that the project's place is not known.
const ProjectPlace* ProjectScope::place(const std::optional<std::string>& project) const {
    auto found = places.find(path(project));
    return found == places.end() ? nullptr : &found->second;
}

bool ProjectScope::isSame(std::int64_t iid1, const std::optional<std::string>& project1, std::int64_t iid2,
                          const std::optional<std::string>& project2) const {
    return iid1 == iid2 && path(project1) == path(project2);
}

bool ProjectScope::shows(const std::optional<std::string>& project) const {
    if (reviewed.empty()) return false;
    // With a single reviewed project the label is still shown for a record of some other project,
    // since the user could not guess that one.
    if (reviewed.size() == 1 && reviewed.front() == path(project)) return false;
    return true;
}

std::optional<std::string> ProjectScope::label(const std::optional<std::string>& project) const {
    if (!shows(project)) return std::nullopt;
    return shortName(path(project));
}

namespace {

// `name` is applied to the project name alone and the forge is appended afterwards, so in the
// isolated variant the forge stays outside the isolate.
std::optional<std::string> chipOf(const ProjectScope& scope, const std::optional<std::string>& project,
                                  std::string (*name)(std::string_view)) {
    if (!scope.shows(project)) return std::nullopt;
    std::string text = name(scope.shortName(scope.path(project)));
    if (const ProjectPlace* found = scope.place(project); found && !found->isHome())
        text += " · " + forgeLabel(found->forge);
    return text;
}

std::string asWritten(std::string_view text) { return std::string(text); }

} // namespace

std::optional<std::string> ProjectScope::chip(const std::optional<std::string>& project) const {
    return chipOf(*this, project, asWritten);
}

std::optional<std::string> ProjectScope::isolatedChip(const std::optional<std::string>& project) const {
    return chipOf(*this, project, isolated);
}

std::string ProjectScope::mr(std::int64_t iid, const std::optional<std::string>& project) const {
    return label(project).value_or("") + "!" + formatInteger(iid);
}

std::string ProjectScope::isolatedMr(std::int64_t iid, const std::optional<std::string>& project) const {
    return isolated(label(project).value_or("")) + "!" + formatInteger(iid);
}

std::optional<std::string> ProjectScope::platform(const std::optional<std::string>& project) const {
    const ProjectPlace* found = place(project);
    if (!found || found->isHome()) return std::nullopt;
    return found->platform();
}

std::string ProjectScope::details(const std::optional<std::string>& project) const {
    auto line = platform(project);
    return line ? *line + "\n" + path(project) : path(project);
}

std::string ProjectScope::shortName(const std::string& key) const {
    // The last i components name the key unless another key ends in the same
    // i components: a key with the same components collides at every length,
    // any other key up to the components they share at the end.
    const auto own = components(key);
    // A key without any components still gets a limit of 1, so the starting `taken` of 1 does not
    // exceed it.
    const std::size_t count = std::max<std::size_t>(own.size(), 1);
    std::size_t taken = 1;
    for (const std::string& other : reviewed) {
        if (other == key) continue;
        const SharedEnd shared = sharedEnd(own, other);
        if (shared.whole) return key;
        // One component more than the shared ones tells the two keys apart. For "a/b/app" against
        // "a/c/app" the shared count is 1, so 2 are taken and the name is "b/app". The maximum
        // over the other keys satisfies each of them.
        taken = std::max(taken, shared.count + 1);
        // Reached when the other key ends in this whole key: "group/app" against "x/group/app"
        // shares 2, would need 3 and has only 2, so the full key is returned.
        if (taken > count) return key;
    }
    std::string name;
    // min() keeps the unsigned subtraction from wrapping for a key without components; the loop
    // then does not run and the name is empty.
    for (std::size_t k = own.size() - std::min(taken, own.size()); k < own.size(); ++k) {
        if (!name.empty()) name += "/";
        name += own[k];
    }
    return name;
}

namespace {

// " (<forge>)" after the name of a project away from home.
std::string awayMark(const ProjectScope& scope, const std::string& key) {
    // Looks the key up directly instead of through place(), since list names get a definite key
    // and need no default project.
    if (auto found = scope.places.find(key); found != scope.places.end() && !found->second.isHome())
        return " (" + forgeLabel(found->second.forge) + ")";
    return {};
}

} // namespace

std::string ProjectScope::listName(const std::string& key) const { return shortName(key) + awayMark(*this, key); }

// The mark stays outside the isolate, next to the isolated project name.
std::string ProjectScope::isolatedListName(const std::string& key) const {
    return isolated(shortName(key)) + awayMark(*this, key);
}

std::optional<std::string> ProjectScope::initialChoice(const std::optional<std::string>& preferred) const {
    auto isReviewed = [&](const std::string& key) {
        return std::find(reviewed.begin(), reviewed.end(), key) != reviewed.end();
    };
    // A preference that is no longer reviewed is passed over rather than returned, so a picker
    // does not start on a project missing from its list. The result is empty only when nothing is
    // reviewed.
    if (preferred && isReviewed(*preferred)) return preferred;
    if (isReviewed(defaultPath)) return defaultPath;
    if (!reviewed.empty()) return reviewed.front();
    return std::nullopt;
}

std::optional<std::string> ProjectScope::mergeRequestURL(const std::optional<std::string>& project,
                                                         std::int64_t iid, std::string_view homeHost) const {
    // A known place decides alone: its answer is returned as it is, and `homeHost` matters only
    // for a project without a place.
    if (const ProjectPlace* found = place(project)) return found->mergeRequestURL(iid);
    return tessaline::mergeRequestURL(Forge::gitlab, homeHost, path(project), iid);
}

} // namespace tessaline
