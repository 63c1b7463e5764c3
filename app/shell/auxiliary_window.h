// The application's windows that are opened on demand: onboarding, the
// update-pending notice, the merge-request detail window and two debug
// windows. Each kind exists at most once: it is made on first use, kept for
// the rest of the process and brought forward again on later requests.
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace tessaline {

class AppModel;
class WindowHost;

namespace AuxiliaryWindow {

enum class Identifier { onboarding, updatePending, mrDetail, menuDebug, settingsDebug };

std::string_view rawValue(Identifier identifier);
std::optional<Identifier> fromRaw(std::string_view raw);

// The content size a window opens with and the smallest the user can resize
// it to. A window without one has the fixed size of its content.
struct Resizing {
    double width = 0;
    double height = 0;
    double minWidth = 0;
    double minHeight = 0;
    bool operator==(const Resizing&) const = default;
};

// Makes the window's root view; called once, when the window is made.
using Content = std::function<QWidget*()>;

// Shows the window of `identifier`, making it first when there is none. An
// existing window comes forward unchanged (title, content and size stay).
// `activate` brings the application forward and gives the window the
// keyboard; otherwise the window is raised without taking it.
void show(Identifier identifier, const std::string& title, std::optional<Resizing> resizing, bool activate,
          const Content& content);
// Visible or minimised.
bool isOpen(Identifier identifier);
// Nothing when the window was never made.
void retitle(Identifier identifier, const std::string& title);
// Hides the window, which stays registered; nothing when there is none.
void close(Identifier identifier);
// The registered window; none before the first show.
QWidget* window(Identifier identifier);

// Destroys every registered window, for tests whose model goes away; the
// application itself never removes a window.
void discardAll();

// The host the windows' views open other windows through (none by default).
void setHost(WindowHost& host);

void showOnboarding(AppModel& model);
void showUpdatePending(AppModel& model, bool activate);
// The tab is fixed when the window is first made.
void showSettingsDebug(AppModel& model, const std::string& tab);
void showMenuDebug(AppModel& model);

inline constexpr const char* onboardingTitle = "Tessaline: kontrola prostředí";
inline constexpr const char* updatePendingTitle = "Tessaline: aktualizace";
inline constexpr const char* menuDebugTitle = "Tessaline: popover";
inline constexpr const char* settingsDebugTitle = "Tessaline: nastavení";
inline constexpr Resizing detailResizing{600, 760, 480, 420};
inline constexpr Resizing settingsDebugResizing{680, 720, 640, 480};

} // namespace AuxiliaryWindow
} // namespace tessaline
