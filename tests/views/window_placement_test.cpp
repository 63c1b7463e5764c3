#include "views/kit/window_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaline {
namespace {

TEST(PlacedFrame, CentredOrKeptAndAlwaysWhollyInside) {
    const QRect area(0, 30, 1920, 1050); // under a 30-pixel top panel
    struct Case {
        const char* name;
        QSize frame;
        std::optional<QPoint> kept;
        QRect placed;
    };
    const Case cases[] = {
        {"small, centred", {420, 250}, std::nullopt, {750, 430, 420, 250}},
        {"as tall as the area", {420, 1050}, std::nullopt, {750, 30, 420, 1050}},
        {"taller than the area: no taller, at its top", {420, 1400}, std::nullopt, {750, 30, 420, 1050}},
        {"wider than the area", {2500, 300}, std::nullopt, {0, 405, 1920, 300}},
        {"kept where it is", {420, 250}, QPoint(100, 200), {100, 200, 420, 250}},
        {"kept, past the bottom: up just enough", {420, 900}, QPoint(100, 500), {100, 180, 420, 900}},
        {"kept, under the panel: down to it", {420, 300}, QPoint(100, 0), {100, 30, 420, 300}},
        {"kept, off the right edge: back in", {420, 300}, QPoint(1800, 100), {1500, 100, 420, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placedFrame(c.frame, area, c.kept), c.placed);
    }
}

// Content whose wanted size changes, as a window's root does when its data
// arrives.
class Column : public QWidget {
public:
    explicit Column(QSize size) : wanted_(size) {}
    void want(int height) {
        wanted_.setHeight(height);
        updateGeometry();
    }
    QSize sizeHint() const override { return wanted_; }
    QSize minimumSizeHint() const override { return wanted_; }

private:
    QSize wanted_;
};

struct Placed {
    Placed(QRect area, WindowPlacer::Sizing sizing, QSize content) : area(area) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        if (sizing == WindowPlacer::Sizing::content) layout->setSizeConstraint(QLayout::SetFixedSize);
        column = new Column(content);
        layout->addWidget(column);
        placer = new WindowPlacer(window.get(), sizing);
        placer->setAvailableSource([this](const QWidget&) { return this->area; });
    }
    void settle() {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QRect frame() const { return window->frameGeometry(); }

    std::optional<QRect> area;
    std::unique_ptr<QWidget> window;
    Column* column = nullptr;
    WindowPlacer* placer = nullptr;
};

TEST(WindowPlacer, AWindowAsBigAsItsContentIsCentredForTheSizeItComesTo) {
    Placed placed(QRect(0, 30, 1920, 1050), WindowPlacer::Sizing::content, {620, 250});
    placed.window->show();
    placed.settle();
    EXPECT_EQ(placed.frame().center().y(), QRect(0, 30, 1920, 1050).center().y());
    // The checks come in: the content grows after the window is shown.
    placed.column->want(900);
    placed.settle();
    EXPECT_EQ(placed.window->height(), 900);
    EXPECT_TRUE(placed.area->contains(placed.frame()));
    EXPECT_NEAR(placed.frame().center().y(), placed.area->center().y(), 1) << "centred for its new size";
}

TEST(WindowPlacer, OnceTheUserWorksInItTheWindowKeepsItsPlace) {
    // The user's own input reaches the window through the window system.
    const std::pair<const char*, std::function<void(QWindow*)>> inputs[] = {
        {"a key", [](QWindow* window) { QTest::keyClick(window, Qt::Key_A); }},
        {"a click", [](QWindow* window) { QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10)); }},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        Placed placed(QRect(0, 30, 1920, 1050), WindowPlacer::Sizing::content, {620, 250});
        placed.window->show();
        placed.settle();
        input(placed.window->windowHandle());
        placed.settle();
        EXPECT_TRUE(placed.placer->keepsPlace());
        EXPECT_FALSE(placed.placer->movedByUser());
        // Moved afterwards: by the user.
        placed.window->move(100, 120);
        placed.settle();
        EXPECT_TRUE(placed.placer->movedByUser());
        const QPoint place = placed.frame().topLeft();
        placed.column->want(400);
        placed.settle();
        EXPECT_EQ(placed.frame().topLeft(), place) << "the top edge stays";
        // Grown past the bottom: up as far as needed, and no further.
        placed.column->want(1000);
        placed.settle();
        EXPECT_EQ(placed.frame().bottom(), placed.area->bottom());
        EXPECT_EQ(placed.frame().left(), place.x());
        // Shown again after closing: where it was.
        placed.column->want(300);
        placed.settle();
        const QPoint before = placed.frame().topLeft();
        placed.window->hide();
        placed.window->show();
        placed.settle();
        EXPECT_EQ(placed.frame().topLeft(), before);
    }
}

TEST(WindowPlacer, AMoveOnceItsFrameHasSettledIsTheUsers) {
    Placed placed(QRect(0, 30, 1920, 1050), WindowPlacer::Sizing::content, {620, 250});
    placed.window->show();
    placed.settle();
    // Dragged by its title bar: the window system reports the move, the
    // program sees no input.
    placed.window->move(100, 120);
    placed.settle();
    EXPECT_TRUE(placed.placer->movedByUser());
    EXPECT_TRUE(placed.placer->keepsPlace());
    // So its content growing leaves it where the user put it.
    placed.column->want(600);
    placed.settle();
    EXPECT_EQ(placed.frame().topLeft(), QPoint(100, 120));
    // Grown past the bottom: up as far as needed, and no further.
    placed.column->want(1000);
    placed.settle();
    EXPECT_EQ(placed.frame().bottom(), placed.area->bottom());
    EXPECT_EQ(placed.frame().left(), 100);
    // Hidden where the user put it, it opens there again.
    placed.column->want(300);
    placed.settle();
    placed.window->move(200, 140);
    placed.settle();
    placed.window->hide();
    placed.window->show();
    placed.settle();
    EXPECT_EQ(placed.frame().topLeft(), QPoint(200, 140));
}

TEST(WindowPlacer, InputTheProgramSendsItselfIsNotTheUsers) {
    Placed placed(QRect(0, 30, 1920, 1050), WindowPlacer::Sizing::content, {620, 250});
    placed.window->show();
    placed.settle();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(placed.column, &key);
    EXPECT_FALSE(placed.placer->keepsPlace());
    // So the window is still centred for the size its content comes to.
    placed.column->want(600);
    placed.settle();
    EXPECT_NEAR(placed.frame().center().y(), placed.area->center().y(), 1);
    EXPECT_NEAR(placed.frame().center().x(), placed.area->center().x(), 1);
}

TEST(WindowPlacer, ShownAgainItOpensWhereItWasHiddenWhateverItSaysMeanwhile) {
    // As a window user-sized and one as big as its content.
    for (const auto sizing : {WindowPlacer::Sizing::user, WindowPlacer::Sizing::content}) {
        SCOPED_TRACE(sizing == WindowPlacer::Sizing::user ? "sized by the user" : "as big as its content");
        Placed placed(QRect(0, 30, 1366, 738), sizing, {680, 600});
        placed.window->show();
        placed.settle();
        placed.window->move(42, 300); // dragged partly off the bottom
        placed.settle();
        placed.window->hide();
        // Closed, its window-system window is gone; the one that comes
        // says it stands at the screen's corner until it is framed.
        placed.window->windowHandle()->setPosition(0, 0);
        placed.window->show();
        placed.settle();
        // Where it was, in as far as the screen needs.
        EXPECT_EQ(placed.frame().topLeft(), QPoint(42, placed.area->bottom() + 1 - placed.frame().height()));
    }
}

TEST(WindowPlacer, AMaximizedWindowIsLeftAloneAndRestoredToItsPlace) {
    Placed placed(QRect(0, 30, 1280, 690), WindowPlacer::Sizing::user, {300, 300});
    placed.window->resize(600, 500);
    placed.window->show();
    placed.settle();
    placed.window->move(70, 90);
    placed.settle();
    ASSERT_TRUE(placed.placer->movedByUser());
    // Maximized larger than the area the placer counts with: neither moved
    // nor shrunk to it, and it stays maximized.
    placed.window->setWindowState(Qt::WindowMaximized);
    placed.settle();
    const QRect maximized = placed.window->geometry();
    placed.placer->place();
    placed.settle();
    EXPECT_TRUE(placed.window->isMaximized());
    EXPECT_EQ(placed.window->geometry(), maximized);
    EXPECT_TRUE(placed.placer->memory().isLeftAlone());
    // Restored: where and as big as it was.
    placed.window->setWindowState(Qt::WindowNoState);
    placed.settle();
    EXPECT_FALSE(placed.placer->memory().isLeftAlone());
    EXPECT_EQ(placed.frame().topLeft(), QPoint(70, 90));
    EXPECT_EQ(placed.window->size(), QSize(600, 500));
}

// What a window manager restores a maximized window to: the place and size
// its window was mapped with when it was shown, whatever it had before.
class MappedGeometry : public QObject {
public:
    explicit MappedGeometry(QWidget* window) : window_(window) { window->windowHandle()->installEventFilter(this); }
    QRect geometry;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The window-system window is shown with what the program gave the window.
        if (event->type() == QEvent::Show) geometry = window_->geometry();
        return false;
    }

private:
    QWidget* window_;
};

TEST(WindowPlacer, ClosedMaximizedAndOpenedAgainItIsRestoredToItsPlaceAndSize) {
    const QRect area(0, 30, 1280, 690);
    struct Case {
        const char* name;
        Qt::WindowState state;
        QRect areaOnceClosed; // the available area when it opens again
        QPoint place;         // its frame's top left once restored
        QSize size;           // and its size
    };
    const Case cases[] = {
        {"maximized", Qt::WindowMaximized, area, {70, 90}, {640, 450}},
        {"full screen", Qt::WindowFullScreen, area, {70, 90}, {640, 450}},
        // The frame is 2 pixels wide on each side: it lies at the right and
        // top edge of the area and fills its height.
        {"maximized, the area smaller once it opens again: moved in and made smaller", Qt::WindowMaximized,
         QRect(0, 30, 664, 424), {20, 30}, {640, 420}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Placed placed(area, WindowPlacer::Sizing::user, {300, 300});
        placed.window->resize(600, 500);
        placed.window->show();
        placed.settle();
        MappedGeometry mapped(placed.window.get());
        placed.window->move(70, 90);     // dragged by its title bar
        placed.window->resize(640, 450); // and sized at its edge
        placed.settle();
        for (const int round : {1, 2}) {
            SCOPED_TRACE(round);
            placed.window->setWindowState(c.state);
            placed.settle();
            placed.window->hide(); // closed
            placed.settle();
            placed.area = c.areaOnceClosed;
            placed.window->show(); // opened again from the program: still in that state
            placed.settle();
            EXPECT_EQ(placed.window->windowState(), c.state);
            EXPECT_TRUE(placed.placer->memory().isLeftAlone());
            // Restored by the window manager.
            placed.window->setWindowState(Qt::WindowNoState);
            placed.settle();
            placed.window->setGeometry(mapped.geometry);
            placed.settle();
            EXPECT_EQ(placed.frame().topLeft(), c.place);
            EXPECT_EQ(placed.window->size(), c.size);
        }
        // Closed restored, it opens there again, as big.
        placed.window->hide();
        placed.window->show();
        placed.settle();
        EXPECT_EQ(placed.frame().topLeft(), c.place);
        EXPECT_EQ(placed.window->size(), c.size);
    }
}

TEST(PlacementMemory, AFrameThatComesLaterPlacesTheWindowAgain) {
    PlacementMemory memory;
    const QMargins none;
    const QMargins titled(1, 20, 1, 5);
    EXPECT_TRUE(memory.needsPlacing(none)) << "never placed";
    memory.placed(none, {383, 4}, true);
    EXPECT_FALSE(memory.needsPlacing(none));
    // The window manager frames the shown window.
    EXPECT_FALSE(memory.needsPlacing(QMargins(0, 0, -679, -719))) << "midway through framing: not a frame yet";
    EXPECT_TRUE(memory.needsPlacing(titled));
    memory.placed(titled, {382, 0}, true);
    EXPECT_FALSE(memory.needsPlacing(titled));
    EXPECT_TRUE(memory.needsPlacing(QMargins(1, 24, 1, 5))) << "a frame that changes";
}

TEST(PlacementMemory, AMoveIsTheUsersOnceTheFrameHasSettledAndNoPlacingOfOursIsAfoot) {
    const QMargins titled(1, 20, 1, 5);
    struct Case {
        const char* name;
        QPoint at;
        QMargins frame;
        bool placingOurs;
        bool maximized;
        bool movedByUser;
    };
    const Case cases[] = {
        {"a title-bar drag", {100, 120}, titled, false, false, true},
        {"the manager's shift while it frames the window", {382, 40}, QMargins(), false, false, false},
        {"a passing place midway through framing", {0, 0}, QMargins(0, 0, -679, -719), false, false, false},
        {"while a placing of ours is queued", {100, 120}, titled, true, false, false},
        {"the report of our own placing", {382, 0}, titled, false, false, false},
        {"a report of our earlier placing, come late", {300, 10}, titled, false, false, false},
        {"a report of our placing before the frame came, come in it", {349, -10}, titled, false, false, false},
        {"a pixel off (rounding)", {383, 1}, titled, false, false, false},
        {"maximized by the window manager", {0, 0}, titled, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlacementMemory memory;
        // Placed before it was framed, then twice in a row in its frame
        // (the content grew): no move reported yet.
        memory.placed(QMargins(), {350, 10}, true);
        memory.placed(titled, {300, 10}, true);
        memory.placed(titled, {382, 0}, true);
        memory.leftAlone(c.maximized, titled);
        memory.moved(c.at, c.frame, c.placingOurs);
        EXPECT_EQ(memory.movedByUser(), c.movedByUser);
        EXPECT_EQ(memory.keepsPlace(), c.movedByUser);
        if (c.movedByUser) EXPECT_EQ(memory.keptAt(), c.at);
    }
    // Once the report of our last placing is in, a move to a place we asked
    // for before is the user's.
    PlacementMemory memory;
    memory.placed(titled, {300, 10}, true);
    memory.placed(titled, {382, 0}, true);
    memory.moved({382, 0}, titled, false);
    EXPECT_FALSE(memory.movedByUser());
    memory.moved({300, 10}, titled, false);
    EXPECT_TRUE(memory.movedByUser());
}

TEST(PlacementMemory, OpenedAgainItKeepsThePlaceItWasHiddenAt) {
    const QMargins titled(1, 20, 1, 5);
    PlacementMemory memory;
    memory.hidden({5, 5}, QMargins());
    EXPECT_FALSE(memory.keepsPlace()) << "never placed";
    memory.placed(titled, {342, 11}, true);
    memory.moved({342, 11}, titled, false);
    EXPECT_FALSE(memory.keepsPlace()) << "centred until closed";
    memory.hidden({342, 11}, titled);
    EXPECT_EQ(memory.keptAt(), QPoint(342, 11)) << "closed where it was placed";
    EXPECT_FALSE(memory.movedByUser());
    // Framed anew; the user drags it and closes it.
    memory.placed(QMargins(), {342, 11}, false);
    memory.placed(titled, {342, 11}, true);
    memory.moved({42, 53}, titled, false);
    memory.hidden({42, 53}, titled);
    EXPECT_EQ(memory.keptAt(), QPoint(42, 53));
    // Hidden midway through framing or while maximized: where it last stood.
    memory.hidden({0, 0}, QMargins(0, 0, -679, -719));
    EXPECT_EQ(memory.keptAt(), QPoint(42, 53));
    memory.leftAlone(true, titled);
    memory.hidden({0, 0}, QMargins(0, 19, 0, 0));
    EXPECT_EQ(memory.keptAt(), QPoint(42, 53));
}

TEST(PlacementMemory, AMaximizedWindowIsTheWindowManagers) {
    const QMargins titled(1, 20, 1, 5);
    const QMargins maximized(0, 19, 0, 0);
    PlacementMemory memory;
    memory.placed(titled, {382, 0}, true);
    memory.moved({120, 40}, titled, false);
    // The state comes first, then the frame and the size.
    memory.leftAlone(true, titled);
    EXPECT_FALSE(memory.needsPlacing(maximized)) << "its frame changes, it is not placed";
    memory.moved({0, 0}, maximized, false);
    memory.moved({-1, -1}, titled, false);
    EXPECT_EQ(memory.keptAt(), QPoint(120, 40)) << "its moves are not the user's";
    // Restored: the window manager tells of the frame it had maximized while
    // it gives the window back its size.
    memory.leftAlone(false, maximized);
    EXPECT_FALSE(memory.needsPlacing(maximized)) << "not placed midway through restoring";
    EXPECT_FALSE(memory.needsPlacing(titled)) << "back in the frame it was placed for";
    EXPECT_TRUE(memory.needsPlacing(QMargins(2, 20, 2, 5))) << "a new frame";
    EXPECT_EQ(memory.keptAt(), QPoint(120, 40)) << "restored to its place";
    memory.moved({120, 40}, titled, false);
    EXPECT_EQ(memory.keptAt(), QPoint(120, 40));
}

TEST(PlacementMemory, ClosedMaximizedItKeepsItsPlaceAndSizeFromBefore) {
    const QMargins titled(1, 20, 1, 5);
    const QMargins maximized(0, 19, 0, 0);
    const QRect area(0, 0, 1366, 768);
    PlacementMemory memory;
    EXPECT_EQ(memory.normalGeometry(area), std::nullopt) << "never placed";
    memory.placed(titled, {383, 0}, true);
    memory.sized({600, 743}, titled);
    EXPECT_EQ(memory.normalGeometry(area), QRect(384, 20, 600, 743));
    memory.moved({120, 40}, titled, false); // dragged by its title bar
    memory.sized({640, 500}, titled);       // sized at its edge
    // Maximized (the state comes first, then the frame and the size), closed.
    memory.leftAlone(true, titled);
    memory.sized({1366, 749}, titled);
    memory.moved({0, 0}, maximized, false);
    memory.sized({1366, 749}, maximized);
    memory.hidden({0, 0}, maximized);
    EXPECT_EQ(memory.normalGeometry(area), QRect(121, 60, 640, 500));
    EXPECT_EQ(memory.normalGeometry(QRect(0, 30, 500, 400)), QRect(1, 50, 498, 375))
        << "in and smaller as far as a smaller area needs";
    // Opened again maximized, restored: the window manager reports the frame
    // it had maximized, then its place and size from before.
    memory.leftAlone(true, QMargins());
    memory.leftAlone(false, maximized);
    memory.moved({-1, -1}, maximized, false);
    memory.sized({1366, 749}, maximized);
    memory.moved({120, 40}, titled, false);
    memory.sized({640, 500}, titled);
    EXPECT_EQ(memory.keptAt(), QPoint(120, 40)) << "the restore is not a move";
    EXPECT_EQ(memory.normalGeometry(area), QRect(121, 60, 640, 500));
    // Sized afterwards, closed and opened again: that size.
    memory.sized({700, 520}, titled);
    memory.hidden({120, 40}, titled);
    EXPECT_EQ(memory.normalGeometry(area), QRect(121, 60, 700, 520));
}

TEST(PlacementMemory, AGrownWindowIsShownAnewUntilTheUserWorksInIt) {
    PlacementMemory memory;
    memory.shown(252);
    EXPECT_FALSE(memory.showsAnew(252));
    EXPECT_FALSE(memory.showsAnew(200)) << "smaller stays on screen";
    EXPECT_TRUE(memory.showsAnew(623));
    memory.shown(623);
    EXPECT_FALSE(memory.showsAnew(623));
    memory.userInput();
    EXPECT_FALSE(memory.showsAnew(700)) << "not under the user's hands";
}

TEST(WindowPlacer, AWindowTheUserSizesIsMadeToFitTheScreen) {
    Placed placed(QRect(0, 30, 1280, 770), WindowPlacer::Sizing::user, {300, 300});
    placed.window->setMinimumSize(640, 900);
    placed.window->resize(680, 1200);
    placed.window->show();
    placed.settle();
    EXPECT_TRUE(placed.area->contains(placed.frame()));
    EXPECT_LE(placed.window->minimumHeight(), placed.window->height()) << "its least size fits too";
    // The user's own size is left alone afterwards.
    placed.window->setMinimumSize(640, 480);
    placed.window->resize(700, 500);
    placed.settle();
    EXPECT_EQ(placed.window->size(), QSize(700, 500));
}

TEST(WindowPlacer, AWindowTheUserSizesIsFittedBackWhenASizeItIsGivenTakesItOutOfTheArea) {
    const QRect area(0, 30, 1366, 738); // 1366×768 under a 30-pixel top panel
    const std::pair<const char*, std::function<void(QWidget*)>> sizes[] = {
        {"its least height raised past the area, as content that comes late would",
         [](QWidget* window) { window->setMinimumHeight(900); }},
        {"made taller by the program", [](QWidget* window) { window->resize(600, 900); }},
        {"made taller by the window system, as a window manager restoring a size from before does",
         [](QWidget* window) { window->windowHandle()->resize(600, 900); }},
        {"made wider and taller by the window system",
         [](QWidget* window) { window->windowHandle()->resize(1500, 900); }},
        {"pushed past the bottom by a taller size, no taller than the area",
         [](QWidget* window) {
             window->move(100, 200);
             window->resize(600, 700);
         }},
    };
    for (const auto& [name, give] : sizes) {
        SCOPED_TRACE(name);
        Placed placed(area, WindowPlacer::Sizing::user, {300, 300});
        placed.window->setMinimumSize(480, 420);
        placed.window->resize(600, 500);
        placed.window->show();
        placed.settle();
        // Given that size, then another within the area (the user's, left as
        // it is), then that size again.
        for (const int round : {1, 2}) {
            SCOPED_TRACE(round);
            give(placed.window.get());
            placed.settle();
            EXPECT_TRUE(area.contains(placed.frame()))
                << "frame " << placed.frame().y() << "+" << placed.frame().height();
            EXPECT_TRUE(area.contains(placed.window->windowHandle()->frameGeometry())) << "as the window system has it";
            EXPECT_EQ(placed.window->size(), placed.window->windowHandle()->size());
            EXPECT_LE(placed.window->minimumHeight(), placed.window->height()) << "its least size fits too";
            placed.window->setMinimumSize(480, 420);
            placed.window->windowHandle()->resize(700, 520);
            placed.settle();
            EXPECT_EQ(placed.window->size(), QSize(700, 520));
        }
    }

    {
        // Put partly off the screen by the user (the window system moved
        // it), then made a little wider: not this size took it out, so it
        // stays where the user put it.
        Placed placed(area, WindowPlacer::Sizing::user, {300, 300});
        placed.window->resize(600, 500);
        placed.window->show();
        placed.settle();
        placed.window->windowHandle()->setPosition(200, 366);
        placed.settle();
        const QRect frame = placed.frame();
        ASSERT_FALSE(area.contains(frame));
        placed.window->windowHandle()->resize(610, 500);
        placed.settle();
        EXPECT_EQ(placed.frame().topLeft(), frame.topLeft());
        EXPECT_EQ(placed.window->size(), QSize(610, 500));
    }

    // A least height raised again whenever it is lowered (a layout that
    // insists on it): fitted back once, then left as it insists, with no
    // back and forth.
    Placed placed(area, WindowPlacer::Sizing::user, {300, 300});
    placed.window->setMinimumSize(480, 420);
    placed.window->resize(600, 500);
    placed.window->show();
    placed.settle();
    class Insisting : public QObject {
    public:
        int fitted = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* window = static_cast<QWidget*>(watched);
            if (event->type() == QEvent::Resize && window->height() < 900 && window->minimumHeight() < 900) {
                ++fitted;
                QTimer::singleShot(0, window, [window] { window->setMinimumHeight(900); });
            }
            return false;
        }
    } insisting;
    placed.window->setMinimumHeight(900);
    placed.window->installEventFilter(&insisting);
    placed.settle();
    placed.settle();
    EXPECT_EQ(insisting.fitted, 1);
    EXPECT_EQ(placed.window->height(), 900);
}

TEST(WindowPlacer, AWindowTheUserSizesIsPlacedAtTheSizeItsWindowSystemHas) {
    // The window system has the window taller than the area while the
    // widget holds a smaller size, or the very size it is to be fitted to:
    // as when the window manager, framing a shown window, gives it back the
    // size it was shown with after the widget asked for another (the widget
    // hears of a size only when it differs from the one reported before).
    const QRect area(0, 30, 1366, 738); // its frame 2 pixels on each side: room for 734
    for (const int held : {500, 734}) {
        SCOPED_TRACE(held);
        Placed placed(area, WindowPlacer::Sizing::user, {300, 300});
        placed.window->setMinimumSize(480, 420);
        placed.window->resize(600, held);
        placed.window->show();
        placed.settle();
        QWindow* system = placed.window->windowHandle();
        system->resize(600, 900);
        ASSERT_EQ(placed.window->height(), held);
        // Placed again (its frame came, or the area changed) before the
        // widget has heard of that size.
        placed.placer->place();
        EXPECT_EQ(system->height(), 734);
        EXPECT_TRUE(area.contains(system->frameGeometry()))
            << "frame " << system->frameGeometry().y() << "+" << system->frameGeometry().height();
        placed.settle();
        EXPECT_EQ(system->height(), 734);
        EXPECT_EQ(placed.window->size(), system->size());
    }
}

TEST(WindowPlacer, WithoutAScreenNothingMoves) {
    Placed placed(QRect(), WindowPlacer::Sizing::content, {620, 250});
    placed.area.reset();
    placed.window->move(13, 17);
    placed.window->show();
    placed.column->want(500);
    placed.settle();
    EXPECT_EQ(placed.window->pos(), QPoint(13, 17));
    EXPECT_EQ(roomHeight(*placed.window, nullptr), std::nullopt);
}

} // namespace
} // namespace tessaline
