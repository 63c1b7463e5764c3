#include "views/kit/popover_placement.h"
#include "views/kit/popover_window_fitter.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace tessaline {
namespace {

// Content that wants a set height, as the popover's root does after a
// section appears or a search filters rows away.
class Column : public QWidget {
public:
    explicit Column(int height) : wanted_(height) {}
    void want(int height) {
        wanted_ = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {360, wanted_}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int wanted_;
};

// A popover window on a fake screen whose available area starts under a
// 30-pixel top panel.
struct Popover {
    explicit Popover(int height, double scale = 2.0) : screen{QRect(0, 30, 1280, 770), scale} {
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        content = new Column(height);
        layout->addWidget(content);
        window->setGeometry(100, 40, 360, 200);
        window->show();
        fitter = new PopoverWindowFitter(window.get(), content);
        fitter->setScreenSource([this](const QWidget&) { return std::optional<FitterScreen>(screen); });
    }

    // Lets the layout place the content, as the event loop would.
    void layOut() {
        window->layout()->activate();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    FitterScreen screen;
    std::unique_ptr<QWidget> window;
    Column* content = nullptr;
    PopoverWindowFitter* fitter = nullptr;
};

TEST(PopoverWindowFitter, GrowsAndShrinksAtTheBottomInOnePass) {
    Popover popover(300);
    popover.layOut();
    EXPECT_TRUE(popover.fitter->fitWindow());
    EXPECT_EQ(popover.window->geometry(), QRect(100, 40, 360, 300));
    for (int height : {400, 250, 520, 180, 181}) {
        SCOPED_TRACE(height);
        popover.content->want(height);
        popover.layOut();
        EXPECT_TRUE(popover.fitter->fitWindow());
        popover.layOut();
        EXPECT_EQ(popover.window->geometry(), QRect(100, 40, 360, height)); // the top edge stays
        EXPECT_EQ(popover.content->height(), height);
        EXPECT_FALSE(popover.fitter->fitWindow()); // settled
    }
}

TEST(PopoverWindowFitter, NeverTallerThanTheAvailableArea) {
    Popover popover(300);
    popover.layOut();
    popover.fitter->fitWindow();
    for (int height : {2000, 771, 770}) {
        popover.content->want(height);
        popover.layOut();
        popover.fitter->fitWindow();
        const QRect geometry = popover.window->geometry();
        EXPECT_EQ(geometry.height(), 770);
        EXPECT_EQ(geometry.top(), 30);
        EXPECT_FALSE(popover.fitter->fitWindow());
    }
    // A screen that loses room (a panel appears) takes the window with it.
    popover.screen.available = QRect(0, 30, 1280, 500);
    EXPECT_TRUE(popover.fitter->fitWindow());
    EXPECT_EQ(popover.window->geometry(), QRect(100, 30, 360, 500));
    EXPECT_FALSE(popover.fitter->fitWindow());
    // Growing near the bottom moves the window up rather than past the edge.
    popover.screen.available = QRect(0, 30, 1280, 770);
    popover.content->want(200);
    popover.window->setGeometry(100, 600, 360, 150);
    popover.layOut();
    EXPECT_TRUE(popover.fitter->fitWindow());
    EXPECT_EQ(popover.window->geometry(), QRect(100, 600, 360, 200));
    popover.content->want(400);
    popover.layOut();
    EXPECT_TRUE(popover.fitter->fitWindow());
    EXPECT_EQ(popover.window->geometry(), QRect(100, 400, 360, 400));
}

// Heights within a point of the window's are left alone; fractional device
// pixels round the window up to the next whole pixel, which then fits.
TEST(PopoverWindowFitter, WholePixelsThatSettle) {
    for (double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        Popover popover(300, scale);
        popover.layOut();
        popover.fitter->fitWindow();
        for (int height : {301, 333, 299, 523}) {
            popover.content->want(height);
            popover.layOut();
            popover.fitter->fitWindow();
            popover.layOut();
            const int window = popover.window->height();
            EXPECT_GE(window, height);
            EXPECT_LE(window, height + 1);
            EXPECT_FALSE(popover.fitter->fitWindow());
        }
    }
}

TEST(PopoverWindowFitter, ContentNotLaidOutYetCausesNoResize) {
    Popover popover(0);
    popover.layOut();
    EXPECT_FALSE(popover.fitter->fitWindow());
    EXPECT_EQ(popover.window->geometry(), QRect(100, 40, 360, 200));
}

// A burst of changes is merged into one pass after the delay; the resize it
// makes asks for one more pass, which finds the window fitting.
TEST(PopoverWindowFitter, BurstOfChangesGivesOnePass) {
    Popover popover(300);
    popover.layOut();
    QSignalSpy passes(popover.fitter, &PopoverWindowFitter::passed);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return passes.count() >= 1 && !popover.fitter->isCheckScheduled(); }, 10000));
    QTest::qWait(300);
    passes.clear();
    for (int i = 1; i <= 10; ++i) {
        popover.content->want(300 + 10 * i);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(popover.fitter->isCheckScheduled());
    }
    EXPECT_EQ(passes.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.count() >= 2; }, 10000));
    QTest::qWait(500);
    ASSERT_EQ(passes.count(), 2);
    EXPECT_TRUE(passes.at(0).at(0).toBool());
    EXPECT_FALSE(passes.at(1).at(0).toBool());
    EXPECT_EQ(popover.window->height(), 400);
}

TEST(PopoverWindowFitter, ChecksWhenItsWindowBecomesActive) {
    Popover popover(300);
    popover.layOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popover.fitter->isCheckScheduled(); }, 10000));
    ASSERT_EQ(popover.window->height(), 300);
    // The screen's available area shrank while the window was behind others.
    popover.screen.available = QRect(0, 30, 1280, 250);
    EXPECT_FALSE(popover.fitter->isCheckScheduled());
    QEvent activated(QEvent::WindowActivate);
    QCoreApplication::sendEvent(popover.window.get(), &activated);
    EXPECT_TRUE(popover.fitter->isCheckScheduled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popover.fitter->isCheckScheduled(); }, 10000));
    EXPECT_EQ(popover.window->height(), 250);
}

TEST(PopoverWindowFitter, WindowGoneBeforeThePass) {
    Popover popover(300);
    popover.fitter->scheduleCheck();
    popover.window.reset(); // takes the fitter with it
    QTest::qWait(400);
    SUCCEED();
}

// With an anchor the window hangs under the icon, or stands above it in a
// bottom panel, and keeps that edge as it grows.
TEST(PopoverWindowFitter, KeepsTheEdgeAtTheTrayIcon) {
    Popover top(300);
    top.fitter->setAnchor(QRect(900, 4, 22, 22));
    top.layOut();
    top.fitter->fitWindow();
    EXPECT_EQ(top.window->geometry(), QRect(730, 30, 360, 300));

    Popover bottom(300);
    bottom.screen.available = QRect(0, 0, 1280, 770);
    bottom.fitter->setAnchor(QRect(900, 774, 22, 22));
    bottom.layOut();
    bottom.fitter->fitWindow();
    EXPECT_EQ(bottom.window->geometry(), QRect(730, 770 - 300, 360, 300));
    bottom.content->want(420);
    bottom.layOut();
    bottom.fitter->fitWindow();
    EXPECT_EQ(bottom.window->geometry(), QRect(730, 770 - 420, 360, 420));
    EXPECT_FALSE(bottom.fitter->fitWindow());
}

TEST(PopoverPlacement, UnderOrAboveTheIconInsideTheScreen) {
    const QRect screen(0, 28, 1920, 1052); // under a 28-pixel top panel
    const QSize size(380, 500);
    // Under the icon, centred on it.
    EXPECT_EQ(popoverGeometry(QRect(1000, 3, 22, 22), size, screen), QRect(820, 29, 380, 500));
    // Under the pointer when the host gives no geometry.
    EXPECT_EQ(trayAnchor(QRect(), QPoint(1500, 10)), QRect(1500, 10, 1, 1));
    EXPECT_EQ(trayAnchor(QRect(1000, 3, 22, 22), QPoint(1500, 10)), QRect(1000, 3, 22, 22));
    // At the right edge the window stays on the screen.
    EXPECT_EQ(popoverGeometry(QRect(1900, 3, 22, 22), size, screen).right(), 1919);
    EXPECT_EQ(popoverGeometry(QRect(2, 3, 22, 22), size, screen).left(), 0);
    // A bottom panel: above the icon.
    const QRect aboveBottomPanel(0, 0, 1920, 1040);
    EXPECT_TRUE(opensUpward(QRect(1000, 1045, 30, 30), aboveBottomPanel));
    EXPECT_EQ(popoverGeometry(QRect(1000, 1045, 30, 30), size, aboveBottomPanel), QRect(824, 540, 380, 500));
    // Taller than the screen: as tall as the screen, inside it.
    EXPECT_EQ(popoverGeometry(QRect(1000, 3, 22, 22), QSize(380, 5000), screen), QRect(820, 28, 380, 1052));
}

} // namespace
} // namespace tessaline
