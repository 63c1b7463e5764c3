// Subscription profiles: starting points for the bot's settings by the size
// of the user's model subscription. The bot's checkout ships the frugal and
// the balanced profile as JSON documents (profiles/<name>.json) holding the
// settings they set at their config.json key paths; the full profile is the
// bot's own defaults and has no document.
#pragma once

#include "core/bot_settings.h"
#include "core/json_value.h"
#include "core/raw_value.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaline {

enum class SubscriptionProfile { frugal, balanced, full };

inline constexpr std::array<SubscriptionProfile, 3> allSubscriptionProfiles{
    SubscriptionProfile::frugal, SubscriptionProfile::balanced, SubscriptionProfile::full};
// The profiles that have a document, in order.
inline constexpr std::array<SubscriptionProfile, 2> subscriptionProfilesWithFile{
    SubscriptionProfile::frugal, SubscriptionProfile::balanced};
// The profile offered first to a new user.
inline constexpr SubscriptionProfile recommendedSubscriptionProfile = SubscriptionProfile::frugal;

// "frugal", "balanced", "full"; also the profile's id.
std::string_view rawValue(SubscriptionProfile profile);
// Exactly one of the three raw values (case matters).
template <> std::optional<SubscriptionProfile> fromRaw<SubscriptionProfile>(std::string_view raw);

// "profiles/<raw value>.json" inside the bot checkout; none for the full profile.
std::optional<std::string> relativePath(SubscriptionProfile profile);
// "Úsporný", "Vyvážený", "Plný".
std::string_view title(SubscriptionProfile profile);
// One sentence on what the profile does.
std::string_view summary(SubscriptionProfile profile);
// "Vyplnit úsporný profil" …
std::string fillTitle(SubscriptionProfile profile);

// A profile cannot be applied because the document of `profile` is missing
// or unusable. what() is the Czech reason shown to the user.
class ProfileError : public std::runtime_error {
public:
    explicit ProfileError(SubscriptionProfile profile);

    SubscriptionProfile profile() const { return profile_; }
    std::string errorDescription() const { return what(); }

    bool operator==(const ProfileError& other) const { return profile_ == other.profile_; }

private:
    SubscriptionProfile profile_;
};

// The profile documents of the bot checkout.
struct ProfileLibrary {
    // Every stored document is a JSON object.
    std::map<SubscriptionProfile, JSONValue> documents;

    ProfileLibrary() = default;
    // Documents that are not JSON objects are left out.
    explicit ProfileLibrary(std::map<SubscriptionProfile, JSONValue> documents);

    // The text of a profile's document, none when it cannot be read.
    using Reader = std::function<std::optional<std::string>(SubscriptionProfile)>;
    // Asks once for each profile with a file, in order; a missing text, a text
    // that is not JSON or a value that is not an object leaves the profile
    // without a document, silently.
    explicit ProfileLibrary(const Reader& read);

    // The first profile with a file that has no document.
    std::optional<SubscriptionProfile> unreadProfile() const;

    // The settings with the profile applied: first every field that any
    // document names goes back to its default (a budget key the defaults lack
    // is removed), then the chosen profile's document is read over them. The
    // full profile stops after the first step. Fields no document names keep
    // their values. Throws ProfileError, for any profile, while a document is
    // missing (profiles only work all together).
    BotSettings settings(SubscriptionProfile profile, const BotSettings& current) const;

    // A new configuration from the bot's example configuration: its settings
    // with the post mode set to `mode` ("live" or "shadow") and the profile
    // applied, written back as the changed fields only. Throws ProfileError.
    JSONValue newConfig(const JSONValue& document, std::string_view mode, SubscriptionProfile profile) const;

    bool operator==(const ProfileLibrary&) const = default;
};

namespace Labels {

// The help shown with the profile tiles.
inline constexpr std::string_view profilesHint =
    "Úsporný profil (menší předplatné): jen MR, kde jsi reviewer, týdenní strop 40 USD ekv., souběh 1, "
    "1 review za tick, 5 za den, stropy oken 50/60 %, aktivní hodiny 8:00–18:00, Sonnet i pro vážné nálezy a "
    "re-review, effort high, u Codexu medium. Vyvážený profil: všechny cizí MR, souběh 1, 2 review za tick, "
    "8 za den, stropy oken 70/75 %, effort high i u Codexu. Plný profil jsou výchozí hodnoty bota: Opus pro "
    "vážné nálezy a re-review, effort xhigh i u Codexu. Profil nejdřív vrátí na výchozí hodnoty všechno, co "
    "mění kterýkoli z profilů, a pak použije svoje; ostatní nastavení (režim, provider, model prvního "
    "průchodu…) zůstanou. Soubory jsou `profiles/*.json` v botovi. Uložíš až tlačítkem.";

} // namespace Labels

} // namespace tessaline
