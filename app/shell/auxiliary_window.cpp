/*
 * Keeps at most one window per identifier and shows, retitles, hides or destroys it. The first
 * show builds the window from its content function and stores it in a registry; later shows bring
 * back the same widget, since closing only hides it. The showX functions at the end pair each
 * identifier with its title, sizing and content. The debug windows also hand the current host to
 * their content, so setHost has to come before their first show.
 */
#include "shell/auxiliary_window.h"

#include "shell/window_contents.h"
#include "views/kit/outside_text.h"
#include "views/kit/window_placement.h"
#include "views/window_host.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <map>

namespace tessaline::AuxiliaryWindow {

namespace {

struct Raw {
    Identifier identifier;
    std::string_view raw;
};
constexpr Raw raws[] = {{Identifier::onboarding, "onboarding"},
                        {Identifier::updatePending, "updatePending"},
                        {Identifier::mrDetail, "mrDetail"},
                        {Identifier::menuDebug, "menuDebug"},
                        {Identifier::settingsDebug, "settingsDebug"}};

// A QPointer turns null when its widget is destroyed elsewhere, so show() then builds a new window
// instead of using a dangling pointer.
std::map<Identifier, QPointer<QWidget>>& windows() {
    static std::map<Identifier, QPointer<QWidget>> registry;
    return registry;
}

// Returns a reference to the pointer so that setHost can replace it; it starts at
// WindowHost::none() and is never null.
WindowHost*& host() {
    static WindowHost* current = &WindowHost::none();
    return current;
}

int points(double value) { return int(std::lround(value)); }

QWidget* make(Identifier identifier, const std::string& title, const std::optional<Resizing>& resizing,
              const Content& content) {
    // Qt::Widget is zero, so a window without `resizing` just gets no maximise button.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            Qt::WindowMinimizeButtonHint |
                                            (resizing ? Qt::WindowMaximizeButtonHint : Qt::Widget));
    window->setObjectName(QString::fromUtf8(rawValue(identifier).data(), int(rawValue(identifier).size())));
    window->setAttribute(Qt::WA_DeleteOnClose, false); // closing hides; the window is kept
    setWindowTitleOf(window, QString::fromStdString(title));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty content function or a null root leaves the window without content.
    if (QWidget* root = content ? content() : nullptr) layout->addWidget(root);
    if (resizing) {
        window->setMinimumSize(points(resizing->minWidth), points(resizing->minHeight));
        window->resize(points(resizing->width), points(resizing->height));
    } else {
        layout->setSizeConstraint(QLayout::SetFixedSize); // the content decides
        window->adjustSize();
    }
    // Centred on the screen the pointer is on once its content has its size,
    // and kept whole on that screen.
    new WindowPlacer(window, resizing ? WindowPlacer::Sizing::user : WindowPlacer::Sizing::content);
    return window;
}

} // namespace

// An identifier missing from `raws` gives an empty view, so a new one needs its entry there.
std::string_view rawValue(Identifier identifier) {
    for (const auto& entry : raws)
        if (entry.identifier == identifier) return entry.raw;
    return {};
}

std::optional<Identifier> fromRaw(std::string_view raw) {
    for (const auto& entry : raws)
        if (entry.raw == raw) return entry.identifier;
    return std::nullopt;
}

void show(Identifier identifier, const std::string& title, std::optional<Resizing> resizing, bool activate,
          const Content& content) {
    // The lookup inserts a null entry on the first show. Title, resizing and content count only
    // when the window is built; for a kept window they are ignored, and a new title needs
    // retitle().
    auto& registered = windows()[identifier];
    if (!registered) registered = make(identifier, title, resizing, content);
    QWidget* window = registered;
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (activate) {
        // The attribute stays on the kept widget, so both branches must set it, or an earlier show
        // would decide this one.
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        window->show();
        window->raise();
        window->activateWindow();
    } else {
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->raise();
    }
}

bool isOpen(Identifier identifier) {
    const QWidget* window = AuxiliaryWindow::window(identifier);
    // A minimised window is still visible; a closed one keeps its minimised state, so that is not asked.
    return window && window->isVisible();
}

void retitle(Identifier identifier, const std::string& title) {
    if (QWidget* window = AuxiliaryWindow::window(identifier))
        setWindowTitleOf(window, QString::fromStdString(title));
}

void close(Identifier identifier) {
    if (QWidget* window = AuxiliaryWindow::window(identifier)) window->close();
}

// Uses find, not the index operator, so that asking adds no entry. Null when the window was never
// shown or has been destroyed.
QWidget* window(Identifier identifier) {
    const auto found = windows().find(identifier);
    return found == windows().end() ? nullptr : found->second.data();
}

void discardAll() {
    // Deleting a widget only nulls its QPointer, so the map does not change under the loop; the
    // entries go afterwards.
    for (auto& [identifier, window] : windows()) delete window.data();
    windows().clear();
}

// Only the address is kept, so the host must outlive its use here.
void setHost(WindowHost& windowHost) { host() = &windowHost; }

void showOnboarding(AppModel& model) {
    show(Identifier::onboarding, onboardingTitle, std::nullopt, true,
         [&model] { return WindowContents::installed().onboarding(model); });
}

void showUpdatePending(AppModel& model, bool activate) {
    show(Identifier::updatePending, updatePendingTitle, std::nullopt, activate,
         [&model] { return WindowContents::installed().updatePending(model); });
}

// The tab takes effect only when the window is built: a later call with another tab shows the
// existing window as it is.
void showSettingsDebug(AppModel& model, const std::string& tab) {
    show(Identifier::settingsDebug, settingsDebugTitle, settingsDebugResizing, false,
         [&model, tab] { return WindowContents::installed().settings(model, *host(), tab); });
}

void showMenuDebug(AppModel& model) {
    show(Identifier::menuDebug, menuDebugTitle, std::nullopt, false,
         [&model] { return WindowContents::installed().menu(model, *host()); });
}

} // namespace tessaline::AuxiliaryWindow
