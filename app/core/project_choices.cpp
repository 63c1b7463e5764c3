/*
 * Reads the projects report from JSON and answers simple questions about it. parse() insists only
 * on the "projects" array and hands each element to readChoice(), which needs a path and fills the
 * rest through the small typed readers, where an absent result lets the caller pick the default.
 * The queries at the end filter the parsed lists and return copies in report order, so changing a
 * result leaves the report as it was.
 */
#include "core/project_choices.h"

#include "core/json_value.h"

#include <algorithm>

namespace tessaline {

namespace {

// A missing member gives an absent value, not an error, so callers can chain value_or or store the
// result directly.
std::optional<std::string> stringAt(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member ? member->stringValue() : std::nullopt;
}

std::optional<std::int64_t> integerAt(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member ? member->intValue() : std::nullopt;
}

std::optional<bool> boolAt(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member ? member->boolValue() : std::nullopt;
}

std::optional<Date> dateAt(const JSONValue& object, std::string_view key) {
    // The presence check comes first because find() gives a null pointer for a missing member.
    auto text = object.find(key) ? object.find(key)->stringPtr() : std::nullopt;
    return text ? ISODate::parse(std::string_view(*text)) : std::nullopt;
}

// Account ids from a list of strings or of objects naming an "account" (else
// an "id").
std::vector<std::string> alternatives(const JSONValue* value) {
    std::vector<std::string> ids;
    JSONItemRange items = value ? value->items() : JSONItemRange();
    // A missing member, or a value without items, ends as an empty list.
    if (!items) return ids;
    for (const JSONValue& item : *items) {
        if (auto text = item.stringValue()) {
            ids.push_back(std::move(*text));
        } else if (item.isObject()) {
            // "account" wins over "id", and an object with neither adds nothing: ["a", {"account":
            // "b", "id": "c"}, {"id": "d"}, {}] gives a, b, d.
            if (auto account = stringAt(item, "account"))
                ids.push_back(std::move(*account));
            else if (auto id = stringAt(item, "id"))
                ids.push_back(std::move(*id));
        }
    }
    return ids;
}

std::optional<ProjectChoices::Choice> readChoice(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto path = stringAt(json, "path");
    // The path is the one member a project cannot do without, as key and name fall back to it.
    if (!path) return std::nullopt;
    ProjectChoices::Choice choice;
    choice.key = stringAt(json, "key").value_or(*path);
    choice.account = stringAt(json, "account");
    choice.alternatives = alternatives(json.find("alternatives"));
    choice.forge = stringAt(json, "forge");
    choice.host = stringAt(json, "host");
    choice.gitlabId = integerAt(json, "id");
    choice.name = stringAt(json, "name").value_or(*path);
    choice.lastActivityAt = dateAt(json, "lastActivityAt");
    // Membership is assumed unless the report says otherwise, so watchedWithoutAccess() does not
    // list a project merely because the member is missing.
    choice.member = boolAt(json, "member").value_or(true);
    choice.authored = integerAt(json, "authored").value_or(0);
    choice.reviewed = integerAt(json, "reviewed").value_or(0);
    choice.watched = boolAt(json, "watched").value_or(false);
    // Must follow the two counts it falls back on: authored 0 and reviewed 2 make the project
    // active, but an explicit false in the report still wins.
    choice.active = boolAt(json, "active").value_or(choice.authored + choice.reviewed > 0);
    choice.local = boolAt(json, "local").value_or(false);
    // Moved only now, because the fallbacks for key and name above copy from it.
    choice.path = std::move(*path);
    return choice;
}

} // namespace

ProjectChoices ProjectChoices::parse(std::string_view text) {
    // The pointers taken below point into this value, so it has to live until the lists are read.
    JSONValue root = JSONValue::parse(text);
    const JSONValue* projectList = root.find("projects");
    // An empty array passes and gives a report without projects; only a missing or differently
    // typed member throws.
    if (!projectList || !projectList->isArray()) throw JSONParseError("projects report without projects", 0);

    ProjectChoices report;
    report.generatedAt = dateAt(root, "generatedAt");
    report.host = stringAt(root, "host");
    report.user = stringAt(root, "user");
    report.activityDays = integerAt(root, "activityDays").value_or(30);
    // Unlike the projects, the accounts are optional: without a readable list the report simply
    // has none, and an element that ProjectAccount::from() refuses is skipped alone.
    if (const JSONValue* accounts = root.find("accounts"); accounts && accounts->items())
        for (const JSONValue& item : *accounts->items())
            if (auto account = ProjectAccount::from(item)) report.accounts.push_back(std::move(*account));
    for (const JSONValue& item : *projectList->items())
        if (auto choice = readChoice(item)) report.projects.push_back(std::move(*choice));
    return report;
}

std::vector<ProjectChoices::Choice> ProjectChoices::watched() const {
    std::vector<Choice> result;
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(result),
                 [](const Choice& choice) { return choice.watched; });
    return result;
}

std::vector<ProjectChoices::Choice> ProjectChoices::watchedWithoutAccess() const {
    std::vector<Choice> result;
    // Both flags are needed, since projects the bot does not watch may lack membership too.
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(result),
                 [](const Choice& choice) { return choice.watched && !choice.member; });
    return result;
}

std::vector<ProjectAccount> ProjectChoices::accountsWithProblem() const {
    std::vector<ProjectAccount> result;
    std::copy_if(accounts.begin(), accounts.end(), std::back_inserter(result),
                 [](const ProjectAccount& account) { return account.problem.has_value(); });
    return result;
}

} // namespace tessaline
