/*
 * Opens, toggles and dismisses PopoverWindow on the primary screen and checks where it stands,
 * what hides it and what leaves it open. Each test builds its own window around a blank fixed-size
 * widget and, where it opens it, passes a rectangle that plays the panel icon. The focus tests run
 * the event loop until a window is really active before they check anything, because a popover
 * that never had the focus cannot lose it.
 */
#include "shell/popover_window.h"
#include "shell/stop_dialog_window.h"
#include "views/kit/popover_placement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

QWidget* content() {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("content"));
    widget->setFixedSize(420, 300);
    return widget;
}

TEST(PopoverWindow, IsAFramelessToolWindowNeverAGrabbingPopup) {
    PopoverWindow window(content());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Window types share bits: Qt::Tool (0xb) includes those of Qt::Popup (0x9), so
    // testFlag(Qt::Popup) would hold for a tool window too. The type is therefore masked out and
    // compared whole.
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_NE(window.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
}

TEST(PopoverWindow, OpensUnderTheIconAndClosesOnTheIconAndOnEscape) {
    PopoverWindow window(content());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // The icon starts 60 pixels from the right edge and the content is 420 wide, so a popover
    // aligned with the icon would run off the screen unless it is moved inwards.
    const QRect anchor(available.right() - 60, available.top(), 24, 24);

    window.toggleAt(anchor);
    ASSERT_TRUE(window.isVisible());
    EXPECT_GE(window.geometry().top(), anchor.bottom()) << "hangs under a top panel's icon";
    EXPECT_TRUE(available.contains(window.geometry())) << "kept inside the screen";

    window.toggleAt(anchor);
    EXPECT_FALSE(window.isVisible()) << "a click of the icon closes it";

    window.openAt(anchor);
    ASSERT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());

    // At a bottom panel it stands above the icon.
    const QRect bottom(available.left() + 40, available.bottom() - 24, 24, 24);
    window.openAt(bottom);
    EXPECT_LE(window.geometry().bottom(), bottom.top());
    window.dismiss();
}

// Shows `window` and gives it the focus, as a click on it does.
bool focus(QWidget& window) {
    // Showing a window does not promise it the focus, hence the explicit activation and the wait;
    // false means it did not become active in time.
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

QRect topAnchor() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(available.right() - 60, available.top(), 24, 24);
}

TEST(PopoverWindow, ClosesWhenAnyOtherWindowTakesTheFocusOursIncluded) {
    PopoverWindow window(content());
    window.openAt(topAnchor());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "it takes the focus when it opens";

    // A row click opens the detail window, which takes the focus.
    QWidget detail;
    detail.setWindowTitle(QStringLiteral("app!42 Oprava"));
    ASSERT_TRUE(focus(detail));
    EXPECT_FALSE(window.isVisible()) << "the popover goes when the detail window takes the focus";

    // The click that closed it by taking the focus away does not open it again.
    window.toggleAt(topAnchor());
    EXPECT_FALSE(window.isVisible());
}

TEST(PopoverWindow, ItsOwnMenusAndDialogsKeepItOpen) {
    PopoverWindow window(content());
    window.openAt(topAnchor());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Parented to the popover's content, unlike the detail window of the previous test, which has
    // no parent.
    QMenu menu(window.content());
    menu.addAction(QStringLiteral("Pozastavit na 1 hodinu"));
    menu.popup(window.geometry().center());
    // Nothing signals that a window stayed open, so the event loop gets a moment in which a wrong
    // close could happen.
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible()) << "its menu";
    menu.close();

    QDialog dialog(window.content());
    ASSERT_TRUE(focus(dialog));
    EXPECT_TRUE(window.isVisible()) << "a dialog it opened";
    EXPECT_TRUE(window.keepsOpenFor(dialog.windowHandle()));
    dialog.close();

    // The stop question asked from the popover (its switch) is one of its dialogs.
    bool keptOpen = false;
    ASSERT_TRUE(focus(window));
    QTimer answer;
    answer.setInterval(20);
    // ask() returns only once the question is answered, so this timer, firing while it waits,
    // checks the popover and then dismisses the dialog; ask() then gives cancel.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QDialog* asked = StopDialogWindow::openDialog();
        if (!asked || !asked->isVisible()) return;
        keptOpen = window.isVisible() && window.keepsOpenFor(asked->windowHandle());
        StopDialogWindow::dismissOpen();
    });
    answer.start();
    EXPECT_EQ(StopDialogWindow::ask(StopDialog::content(false, {"app!12"}, {})), StopDialog::Choice::cancel);
    EXPECT_TRUE(keptOpen);

    QWidget other;
    EXPECT_FALSE(window.keepsOpenFor(nullptr));
    // windowHandle() is null until the native window exists; without show() the next check would
    // repeat the null case.
    other.show();
    EXPECT_FALSE(window.keepsOpenFor(other.windowHandle()));
    window.dismiss();
}

TEST(PopoverWindow, AsksTheWindowManagerForTheFocusOnlyWhenQtsOwnRequestDidNotGiveIt) {
    PopoverWindow window(content());
    int asked = 0;
    window.setFocusRequest([&](QWidget&) { ++asked; });
    QWidget other;
    ASSERT_TRUE(focus(other));
    // Here (offscreen) Qt's own request gives the focus at once: nothing more is asked.
    window.openAt(topAnchor());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Leaves time for a delayed request, which a check made at once would miss.
    QTest::qWait(50);
    EXPECT_EQ(asked, 0);
    window.dismiss();
}

} // namespace
} // namespace tessaline
