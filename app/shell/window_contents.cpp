/*
 * Fills the one table of factories from which the windows get their content. Each slot holds a
 * function that makes a new widget on each call, so no view exists before its slot is called. The
 * menu and the update view both get their updater from the model they are given.
 */
#include "shell/window_contents.h"

#include "views/detail/mr_detail_view.h"
#include "views/onboarding/onboarding_view.h"
#include "views/popover/list_sections.h"
#include "views/popover/menu_view.h"
#include "views/settings/settings_window.h"
#include "views/updater/update_controls.h"
#include "model/updater.h"

#include <QWidget>

namespace tessaline {

WindowContents& WindowContents::installed() {
    // Filled on the first call and shared by reference, so a slot that is replaced stays replaced
    // for later callers.
    static WindowContents contents = [] {
        WindowContents made;
        made.menu = [](AppModel& model, WindowHost& host) -> QWidget* {
            auto* menu = new MenuView(model, host);
            plugListSections(*menu, model);
            Updater& updater = Updater::forModel(model);
            menu->setUpdaterViews(new PostponedUpdateNote(model, updater), new PostponedUpdateNote(model, updater),
                                  new UpdateNowButton(updater), new CheckForUpdatesAction(updater, menu));
            return menu;
        };
        made.detail = [](AppModel& model) -> QWidget* { return new MRDetailView(model); };
        made.settings = [](AppModel& model, WindowHost&, const std::string& tab) -> QWidget* {
            // A raw value that names no tab opens the bot tab instead of failing.
            return new SettingsWindow(model, nullptr, fromRaw<SettingsTab>(tab).value_or(SettingsTab::bot));
        };
        // The opener's choices for a new configuration: "live" and frugal.
        made.onboarding = [](AppModel& model) -> QWidget* { return new OnboardingView(model, OnboardingChoices{}); };
        made.updatePending = [](AppModel& model) -> QWidget* {
            return new UpdatePendingView(model, Updater::forModel(model));
        };
        return made;
    }();
    return contents;
}

} // namespace tessaline
