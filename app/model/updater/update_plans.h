// What the update controls and the updater's dialogs show: plain values
// computed from the updater's state, drawn by app/views/updater/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// A button of the updater: enabled or not, with its help text.
struct UpdateButtonPlan {
    bool enabled = false;
    std::string help;
    bool operator==(const UpdateButtonPlan&) const = default;
};

struct CopyLinkPlan {
    std::string title;
    bool enabled = false;
    std::string help;
    bool operator==(const CopyLinkPlan&) const = default;
};

namespace UpdateControls {

inline constexpr const char* checkTitle = "Zkontrolovat aktualizace…";
inline constexpr const char* updateNowTitle = "Aktualizovat";
inline constexpr const char* copyTitle = "Zkopírovat odkaz ke stažení";
inline constexpr const char* copiedTitle = "Odkaz zkopírován";
inline constexpr const char* pendingText =
    "Bot právě pracuje a instalace počká, aby ho nepřerušila. Jakmile doběhne, appka se aktualizuje a znovu spustí "
    "sama; nic dalšího není potřeba. Stav je vidět i v nabídce v liště.";
// The same while the bot's state cannot be read and no review is known.
inline constexpr const char* pendingUnreadStateText =
    "Stav bota teď nejde přečíst, a tak není známo, jestli právě pracuje; instalace počká, aby ho nepřerušila. "
    "Jakmile stav půjde přečíst a bot nebude nic dělat, appka se aktualizuje a znovu spustí sama; nic dalšího není "
    "potřeba. Stav je vidět i v nabídce v liště.";
inline constexpr const char* okTitle = "OK";
inline constexpr const char* noteSymbol = "arrow.down.circle";

// "Zkontrolovat aktualizace…" and "Aktualizovat": usable while a check can start.
UpdateButtonPlan checkButton(bool canCheck, const std::string& controlHelp);

// The copy button: its title after copying, usable with a link, whose text is
// its help.
CopyLinkPlan copyLink(const std::optional<std::string>& downloadLink, bool copied, const std::string& controlHelp);

// The note of an update that waits for the bot; none while nothing waits. A
// version with anything but printable ASCII is isolated, as outside text.
std::optional<std::string> postponedNote(const std::optional<std::string>& version,
                                         const std::vector<std::string>& busyMergeRequests, bool stateUnread = false);

// What the window of a waiting installation says of the wait. While the
// state cannot be read in a way that does not heal by itself (`remedy`), it
// names the file and the reason (`problem`, "state.json nejde přečíst: …")
// and what to do, and promises no longer that nothing more is needed.
std::string pendingTextFor(const std::vector<std::string>& busyMergeRequests, bool stateUnread,
                           const std::string& problem = {}, const std::optional<std::string>& remedy = {});

} // namespace UpdateControls

// One of the updater's own dialogs.
struct UpdateDialogPlan {
    enum class Kind { found, downloading, installing, upToDate, failed };
    enum class Button { install, later, skip, copyLink, hide, ok };

    Kind kind = Kind::found;
    std::string title;
    std::string text;
    // The download link, shown for an install that is not updated in place.
    std::optional<std::string> link;
    // Downloading: the fill of the meter (none while the size is unknown).
    std::optional<double> fraction;
    // The line under the text: how much is downloaded; after a failure, that
    // nothing was installed.
    std::string note;
    // Left to right; the last is the default button.
    std::vector<Button> buttons;
    bool operator==(const UpdateDialogPlan&) const = default;

    static std::string buttonTitle(Button button);

    static UpdateDialogPlan found(const std::string& version, const std::string& currentVersion, bool installable,
                                  const std::optional<std::string>& downloadLink);
    static UpdateDialogPlan downloading(std::int64_t received, std::int64_t total);
    static UpdateDialogPlan installing();
    static UpdateDialogPlan upToDate(const std::string& currentVersion);
    static UpdateDialogPlan failed(const std::string& message);

    // "12,3 MB": bytes in megabytes (10⁶) with one decimal digit and a comma.
    static std::string megabytes(std::int64_t bytes);
};

} // namespace tessaline
