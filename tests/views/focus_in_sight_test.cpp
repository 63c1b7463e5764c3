// What has the keyboard focus in a window whose way the kit keeps can be
// seen: the focus a window gives on its own when it is activated, a stop
// that grows or moves once it has the focus, and the first stop a window
// starts on. Offscreen windows with a scrolling area of their own.
#include "views/kit/reading_order.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaline::testing {
namespace {

// A window of `room` height over a scrolling page: `above` tall of space,
// then the page's stops; the window keeps its reading order.
struct Page {
    explicit Page(int room) {
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea;
        area->setFocusPolicy(Qt::NoFocus);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        outer->addWidget(area);
        content = new QWidget;
        column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        area->setWidget(content);
        window->resize(300, room);
        keepReadingOrder(window.get());
    }
    QWidget* space(int height) {
        auto* gap = new QWidget;
        gap->setFixedHeight(height);
        column->addWidget(gap);
        return gap;
    }
    QPushButton* button(const QString& title, int height = 30) {
        auto* made = new QPushButton(title);
        made->setFocusPolicy(Qt::StrongFocus);
        made->setFixedHeight(height);
        column->addWidget(made);
        return made;
    }
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // The part of the widget the viewport shows, and the whole of it, in
    // the viewport's coordinates.
    QRect shown(const QWidget* widget) const {
        return QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size()) & area->viewport()->rect();
    }
    bool whollyInSight(const QWidget* widget) const { return shown(widget).height() == widget->height(); }

    std::unique_ptr<QWidget> window;
    QScrollArea* area = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};

// Its first stop at the foot of a tall page: the focus the window gives it
// when activated is brought into sight, as a stop reached by Tab is.
TEST(FocusInSight, TheFocusAWindowGivesWhenActivatedIsInSight) {
    Page page(200);
    page.space(900);
    QPushButton* only = page.button(QStringLiteral("Hotovo"));
    page.show();
    ASSERT_EQ(QApplication::focusWidget(), only);
    EXPECT_GT(page.area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(page.whollyInSight(only)) << "shown " << page.shown(only).height() << " of " << only->height();
}

// A stop reached by Tab that grows afterwards, or that moves because what
// is above it came in, is brought wholly into sight again; not once the
// user has scrolled, and not once the focus has left it.
TEST(FocusInSight, AStopThatGrowsOrMovesAfterItGotTheFocusIsBroughtIntoSightAgain) {
    struct Case {
        const char* name;
        // What changes after the focus came: the stop or the space above it.
        bool grows;
    };
    for (const Case& each : {Case{"the stop grows", true}, Case{"the space above it grows", false}}) {
        SCOPED_TRACE(each.name);
        Page page(240);
        QPushButton* top = page.button(QStringLiteral("Nahoře"));
        QWidget* gap = page.space(400);
        QPushButton* stop = page.button(QStringLiteral("Token"), 30);
        page.space(600);
        page.show();
        top->setFocus(Qt::OtherFocusReason);
        page.settle();
        QTest::keyClick(top, Qt::Key_Tab);
        page.settle();
        ASSERT_EQ(QApplication::focusWidget(), stop);
        ASSERT_TRUE(page.whollyInSight(stop));
        if (each.grows) stop->setFixedHeight(150);
        else gap->setFixedHeight(700);
        page.settle();
        EXPECT_TRUE(page.whollyInSight(stop)) << "shown " << page.shown(stop).height() << " of " << stop->height();

        // The user scrolls up: what changes next leaves the page where the user put it.
        const int before = page.area->verticalScrollBar()->value();
        QScrollBar* bar = page.area->verticalScrollBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 3));
        page.settle();
        const int scrolled = page.area->verticalScrollBar()->value();
        ASSERT_LT(scrolled, before);
        stop->setFixedHeight(stop->height() + 40);
        page.settle();
        EXPECT_EQ(page.area->verticalScrollBar()->value(), scrolled);
    }
}

// A window that starts at its first stop: there while the stops before it
// are not there yet, then on the first as they come, in sight; once the
// user has typed (Tab on), the focus stays where the user put it.
TEST(FocusInSight, AWindowThatStartsAtItsFirstStopFollowsItUntilTheUserActs) {
    Page page(200);
    QWidget* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    page.column->addWidget(rows);
    page.space(600);
    QPushButton* done = page.button(QStringLiteral("Hotovo"));
    startAtFirstStop(page.window.get());
    page.show();
    EXPECT_EQ(QApplication::focusWidget(), done) << "the only stop there is";

    // The rows come in above: the focus goes to the first, in sight.
    auto* first = new QPushButton(QStringLiteral("Vytvořit konfiguraci"));
    auto* second = new QPushButton(QStringLiteral("Nainstalovat agenta"));
    first->setFocusPolicy(Qt::StrongFocus);
    second->setFocusPolicy(Qt::StrongFocus);
    rowsLayout->addWidget(first);
    rowsLayout->addWidget(second);
    page.settle();
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(page.whollyInSight(first));

    // The user tabs on; a row that comes in before leaves the focus there.
    QTest::keyClick(first, Qt::Key_Tab);
    page.settle();
    ASSERT_EQ(QApplication::focusWidget(), second);
    auto* earlier = new QPushButton(QStringLiteral("Zkopírovat příkaz"));
    earlier->setFocusPolicy(Qt::StrongFocus);
    rowsLayout->insertWidget(0, earlier);
    page.settle();
    EXPECT_EQ(QApplication::focusWidget(), second);

    // Shown again, the window starts anew at its first stop.
    page.window->hide();
    page.settle();
    page.show();
    EXPECT_EQ(QApplication::focusWidget(), earlier);
}

// A window the user minimised and restores goes on as it was: the focus the
// user put stays and so does the page where the user scrolled it.
TEST(FocusInSight, AWindowRestoredFromMinimisedGoesOnAsItWas) {
    {
        SCOPED_TRACE("the focus the user put");
        Page page(200);
        QPushButton* first = page.button(QStringLiteral("Vytvořit konfiguraci"));
        QPushButton* second = page.button(QStringLiteral("Nainstalovat agenta"));
        startAtFirstStop(page.window.get());
        page.show();
        ASSERT_EQ(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Tab);
        page.settle();
        ASSERT_EQ(QApplication::focusWidget(), second);
        page.window->setWindowState(Qt::WindowMinimized);
        page.settle();
        page.window->setWindowState(Qt::WindowNoState);
        QApplication::setActiveWindow(page.window.get());
        page.settle();
        EXPECT_EQ(page.window->focusWidget(), second);
    }
    {
        SCOPED_TRACE("the page where the user scrolled it");
        Page page(200);
        QPushButton* top = page.button(QStringLiteral("Nahoře"));
        page.space(900);
        page.show();
        ASSERT_EQ(QApplication::focusWidget(), top);
        QScrollBar* bar = page.area->verticalScrollBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        page.settle();
        const int scrolled = bar->value();
        ASSERT_GT(scrolled, 0);
        page.window->setWindowState(Qt::WindowMinimized);
        page.settle();
        page.window->setWindowState(Qt::WindowNoState);
        QApplication::setActiveWindow(nullptr);
        page.settle();
        QApplication::setActiveWindow(page.window.get());
        page.settle();
        EXPECT_EQ(bar->value(), scrolled);
    }
}

// A first stop that hands the focus on as it gets it.
class HandsOn : public QPushButton {
public:
    using QPushButton::QPushButton;
    QWidget* to = nullptr;
    int focusCount = 0;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QPushButton::focusInEvent(event);
        ++focusCount;
        if (to) to->setFocus(Qt::OtherFocusReason);
    }
};

// A window that starts at its first stop leaves the focus where someone
// else put it (the program, an assistive technology, the stop itself
// handing it on), also when a stop comes in before; it is not taken back,
// over and over.
TEST(FocusInSight, AWindowThatStartsAtItsFirstStopLeavesAFocusItDidNotGive) {
    {
        SCOPED_TRACE("the focus set on another stop");
        Page page(200);
        QWidget* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        page.column->addWidget(rows);
        QPushButton* first = page.button(QStringLiteral("Vytvořit konfiguraci"));
        QPushButton* second = page.button(QStringLiteral("Nainstalovat agenta"));
        startAtFirstStop(page.window.get());
        page.show();
        ASSERT_EQ(QApplication::focusWidget(), first);
        second->setFocus(Qt::OtherFocusReason);
        page.settle();
        EXPECT_EQ(QApplication::focusWidget(), second);
        auto* earlier = new QPushButton(QStringLiteral("Zkopírovat příkaz"));
        earlier->setFocusPolicy(Qt::StrongFocus);
        rowsLayout->addWidget(earlier);
        page.settle();
        EXPECT_EQ(QApplication::focusWidget(), second);
    }
    {
        SCOPED_TRACE("a first stop that hands the focus on");
        Page page(200);
        auto* handsOn = new HandsOn(QStringLiteral("Dál"));
        handsOn->setFocusPolicy(Qt::StrongFocus);
        page.column->addWidget(handsOn);
        QPushButton* next = page.button(QStringLiteral("Hotovo"));
        handsOn->to = next;
        startAtFirstStop(page.window.get());
        page.show();
        for (int i = 0; i < 200; ++i) QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), next);
        EXPECT_LE(handsOn->focusCount, 3) << "the focus goes round and round";
    }
}

// While the user has not acted, a window that starts at its first stop goes
// back to it when the window moved the focus off (the stop was disabled or
// hidden), moves it to a stop before it that is enabled, and keeps its page
// at the top while the window grows.
TEST(FocusInSight, AWindowThatStartsAtItsFirstStopGoesBackToIt) {
    struct Case {
        const char* name;
        // Changes the window, given its stops (the first disabled, the
        // second within a holder, the third) and its holder; the stop that
        // has the focus then.
        std::function<QWidget*(QPushButton* before, QWidget* holder, QPushButton* first, QPushButton* after)> change;
    };
    const Case cases[] = {
        {"the first stop's holder is disabled",
         [](QPushButton*, QWidget* holder, QPushButton*, QPushButton* after) -> QWidget* {
             holder->setEnabled(false);
             return after;
         }},
        {"the first stop is disabled",
         [](QPushButton*, QWidget*, QPushButton* first, QPushButton* after) -> QWidget* {
             first->setEnabled(false);
             return after;
         }},
        {"the first stop is hidden",
         [](QPushButton*, QWidget*, QPushButton* first, QPushButton* after) -> QWidget* {
             first->hide();
             return after;
         }},
        {"a stop before it is enabled",
         [](QPushButton* before, QWidget*, QPushButton*, QPushButton*) -> QWidget* {
             before->setEnabled(true);
             return before;
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Page page(200);
        QPushButton* before = page.button(QStringLiteral("Zkopírovat příkaz"));
        before->setEnabled(false);
        auto* holder = new QWidget;
        auto* held = new QVBoxLayout(holder);
        held->setContentsMargins(0, 0, 0, 0);
        auto* first = new QPushButton(QStringLiteral("Vytvořit konfiguraci"));
        first->setFocusPolicy(Qt::StrongFocus);
        held->addWidget(first);
        page.column->addWidget(holder);
        QPushButton* after = page.button(QStringLiteral("Nainstalovat agenta"));
        startAtFirstStop(page.window.get());
        page.show();
        ASSERT_EQ(QApplication::focusWidget(), first);
        QWidget* expected = each.change(before, holder, first, after);
        page.settle();
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    {
        SCOPED_TRACE("the window grows");
        Page page(80);
        page.space(100);
        QPushButton* first = page.button(QStringLiteral("Vytvořit konfiguraci"));
        page.space(400);
        startAtFirstStop(page.window.get());
        page.show();
        ASSERT_EQ(QApplication::focusWidget(), first);
        ASSERT_GT(page.area->verticalScrollBar()->value(), 0) << "the first stop is out of the first sight";
        page.window->resize(300, 500);
        page.settle();
        EXPECT_EQ(page.area->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(page.whollyInSight(first));
    }
}

// A field taller than the room, whose text cursor is near its foot.
class TallField : public QWidget {
public:
    TallField() {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
        setFixedHeight(600);
    }
    QRect cursor() const { return QRect(10, height() - 60, 2, 16); }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImCursorRectangle) return cursor();
        return QWidget::inputMethodQuery(query);
    }
};

// A stop taller than the room, reached by Tab, is shown where its text
// cursor is, not from its top.
TEST(FocusInSight, AStopTallerThanTheRoomIsShownAtItsCursor) {
    Page page(200);
    QPushButton* top = page.button(QStringLiteral("Nahoře"));
    auto* field = new TallField;
    page.column->addWidget(field);
    page.space(300);
    page.show();
    ASSERT_EQ(QApplication::focusWidget(), top);
    QTest::keyClick(top, Qt::Key_Tab);
    page.settle();
    ASSERT_EQ(QApplication::focusWidget(), field);
    const QRect cursor(field->mapTo(page.area->viewport(), field->cursor().topLeft()), field->cursor().size());
    EXPECT_TRUE(page.area->viewport()->rect().contains(cursor))
        << "the cursor at y " << cursor.y() << " of " << page.area->viewport()->height();
}

} // namespace
} // namespace tessaline::testing
