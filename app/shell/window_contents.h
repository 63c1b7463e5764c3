// What each of the application's windows shows. The windows are made by the
// shell; their content comes from the window folders of the views. A window
// whose view is not part of this build shows a plain placeholder.
#pragma once

#include <functional>
#include <string>

class QString;
class QWidget;

namespace tessaline {

class AppModel;
class WindowHost;

struct WindowContents {
    // The popover's content (MenuView).
    std::function<QWidget*(AppModel&, WindowHost&)> menu;
    // The merge-request detail view.
    std::function<QWidget*(AppModel&)> detail;
    // The settings window's root view, opened on a tab (its raw value).
    std::function<QWidget*(AppModel&, WindowHost&, const std::string& tab)> settings;
    // The onboarding view.
    std::function<QWidget*(AppModel&)> onboarding;
    // The update-pending view.
    std::function<QWidget*(AppModel&)> updatePending;

    // The contents of this build: every slot filled.
    static WindowContents& installed();
};

} // namespace tessaline
