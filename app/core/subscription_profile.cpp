/*
 * Names the subscription profiles, supplies their Czech texts and turns a chosen one into bot
 * settings. A library gathers the profile documents, either given or fetched through a reader, and
 * keeps only JSON objects. Before computing settings it requires a document for each profile that
 * should have a file, so one bad document blocks them all. A new configuration is then made by
 * running the chosen profile over the parsed one and applying the difference to the original
 * document.
 */
#include "core/subscription_profile.h"

#include "core/text.h"

#include <utility>

namespace tessaline {

std::string_view rawValue(SubscriptionProfile profile) {
    switch (profile) {
    case SubscriptionProfile::frugal:
        return "frugal";
    case SubscriptionProfile::balanced:
        return "balanced";
    case SubscriptionProfile::full:
        return "full";
    }
    return "full";
}

template <> std::optional<SubscriptionProfile> fromRaw<SubscriptionProfile>(std::string_view raw) {
    // Searches through rawValue, so the two directions cannot drift apart. The match is exact:
    // "full" is found, "Full" is not.
    for (SubscriptionProfile profile : allSubscriptionProfiles)
        if (rawValue(profile) == raw) return profile;
    return std::nullopt;
}

std::optional<std::string> relativePath(SubscriptionProfile profile) {
    // The full profile has no file of its own; frugal, for instance, gives "profiles/frugal.json".
    if (profile == SubscriptionProfile::full) return std::nullopt;
    return "profiles/" + std::string(rawValue(profile)) + ".json";
}

std::string_view title(SubscriptionProfile profile) {
    switch (profile) {
    case SubscriptionProfile::frugal:
        return "Úsporný";
    case SubscriptionProfile::balanced:
        return "Vyvážený";
    case SubscriptionProfile::full:
        return "Plný";
    }
    return "Plný";
}

std::string_view summary(SubscriptionProfile profile) {
    switch (profile) {
    case SubscriptionProfile::frugal:
        return "Jen MR, kde jsi reviewer, nejvýš asi 7 review týdně (40 USD ekv.), v pracovní době.";
    case SubscriptionProfile::balanced:
        return "Všechny cizí MR, jedno review najednou, nejvýš 8 denně.";
    case SubscriptionProfile::full:
        return "Všechny cizí MR, dvě najednou, nejvýš 100 denně. Pro velké předplatné.";
    }
    return {};
}

std::string fillTitle(SubscriptionProfile profile) {
    // The title is lower-cased to fit mid-sentence: "Vyvážený" becomes "Vyplnit vyvážený profil".
    return "Vyplnit " + lowercased(title(profile)) + " profil";
}

namespace {

std::string profileErrorText(SubscriptionProfile profile) {
    return "Profily nejde použít: soubor profiles/" + std::string(rawValue(profile)) + ".json (profil „" +
           std::string(title(profile)) +
           "“) u bota chybí nebo není platný JSON, a profily se používají jen všechny najednou. Nic se "
           "nezměnilo. Aktualizuj aplikaci.";
}

} // namespace

ProfileError::ProfileError(SubscriptionProfile profile)
    : std::runtime_error(profileErrorText(profile)), profile_(profile) {}

ProfileLibrary::ProfileLibrary(std::map<SubscriptionProfile, JSONValue> given) {
    for (auto& [profile, document] : given)
        if (document.isObject()) documents.emplace(profile, std::move(document));
}

ProfileLibrary::ProfileLibrary(const Reader& read) {
    for (SubscriptionProfile profile : subscriptionProfilesWithFile) {
        // An empty reader is allowed and yields no text, leaving the library without documents.
        const std::optional<std::string> text = read ? read(profile) : std::nullopt;
        if (!text) continue;
        try {
            JSONValue document = JSONValue::parse(*text);
            if (document.isObject()) documents.emplace(profile, std::move(document));
        } catch (const JSONParseError&) {
            // An unreadable document leaves the profile without one.
        }
    }
}

std::optional<SubscriptionProfile> ProfileLibrary::unreadProfile() const {
    // Returns the first gap in list order, so with several missing the error names just that one.
    for (SubscriptionProfile profile : subscriptionProfilesWithFile)
        if (!documents.contains(profile)) return profile;
    return std::nullopt;
}

BotSettings ProfileLibrary::settings(SubscriptionProfile profile, const BotSettings& current) const {
    // Thrown before any setting is touched; the current settings are taken by const reference and
    // stay as they were.
    if (const auto missing = unreadProfile()) throw ProfileError(*missing);
    BotSettings settings = current;
    // The resets run over the documents of all profiles, not just the chosen one, and must come
    // before its values are applied, or they could act on those values too.
    for (const auto& [_, document] : documents)
        for (const BotSettings::Field& field : BotSettings::fields())
            field.reset(settings, document);
    // A profile without a document, such as full when none was given, ends with the resets alone.
    if (const auto chosen = documents.find(profile); chosen != documents.end())
        settings = settings.applying(chosen->second);
    return settings;
}

JSONValue ProfileLibrary::newConfig(const JSONValue& document, std::string_view mode,
                                    SubscriptionProfile profile) const {
    const BotSettings original = BotSettings::parse(document);
    BotSettings next = original;
    next.mode = std::string(mode);
    // The mode is already set here, so the profile works on top of it. A ProfileError passes
    // straight to the caller, before a new document exists.
    next = settings(profile, next);
    return next.apply(document, original);
}

} // namespace tessaline
