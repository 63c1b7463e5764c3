#include "shell/popover_window.h"
#include "views/kit/popover_placement.h"

#include <QGuiApplication>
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
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_NE(window.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
}

TEST(PopoverWindow, OpensUnderTheIconAndClosesOnTheIconAndOnEscape) {
    PopoverWindow window(content());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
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

} // namespace
} // namespace tessaline
