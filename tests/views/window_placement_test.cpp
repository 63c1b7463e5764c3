#include "views/kit/window_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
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

TEST(WindowPlacer, AMoveBeforeTheUsersInputIsNotTheUsers) {
    Placed placed(QRect(0, 30, 1920, 1050), WindowPlacer::Sizing::content, {620, 250});
    placed.window->show();
    placed.settle();
    // The window manager shifts the window as it takes it in.
    placed.window->move(100, 120);
    placed.settle();
    EXPECT_FALSE(placed.placer->movedByUser());
    EXPECT_FALSE(placed.placer->keepsPlace());
    // Input the program sends itself is not the user's either.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(placed.column, &key);
    EXPECT_FALSE(placed.placer->keepsPlace());
    // So the window is still centred for the size its content comes to.
    placed.column->want(600);
    placed.settle();
    EXPECT_NEAR(placed.frame().center().y(), placed.area->center().y(), 1);
    EXPECT_NEAR(placed.frame().center().x(), placed.area->center().x(), 1);
    // Hidden where somebody put it, it opens there again.
    placed.window->move(200, 140);
    placed.settle();
    placed.window->hide();
    placed.window->show();
    placed.settle();
    EXPECT_EQ(placed.frame().topLeft(), QPoint(200, 140));
    EXPECT_TRUE(placed.placer->keepsPlace());
}

TEST(PlacementMemory, AFrameThatComesLaterPlacesTheWindowAgain) {
    PlacementMemory memory;
    const QMargins none;
    const QMargins titled(1, 20, 1, 5);
    EXPECT_TRUE(memory.needsPlacing(none)) << "never placed";
    memory.placed(none, {383, 4});
    EXPECT_FALSE(memory.needsPlacing(none));
    // The window manager frames the shown window.
    EXPECT_TRUE(memory.needsPlacing(titled));
    memory.placed(titled, {382, 0});
    EXPECT_FALSE(memory.needsPlacing(titled));
    EXPECT_TRUE(memory.needsPlacing(QMargins(1, 24, 1, 5))) << "a frame that changes";
}

TEST(PlacementMemory, AMoveIsTheUsersOnlyAfterTheUsersInput) {
    struct Case {
        const char* name;
        bool input;
        QPoint at;
        bool movedByUser;
        bool keepsPlace;
    };
    const Case cases[] = {
        {"the manager's shift, no input", false, {382, -16}, false, false},
        {"input, then a move", true, {100, 120}, true, true},
        {"input, then a move of a pixel (rounding)", true, {383, 1}, false, true},
        {"input, no move", true, {382, 0}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlacementMemory memory;
        memory.placed(QMargins(1, 20, 1, 5), {382, 0});
        if (c.input) memory.userInput();
        memory.moved(c.at);
        EXPECT_EQ(memory.movedByUser(), c.movedByUser);
        EXPECT_EQ(memory.keepsPlace(), c.keepsPlace);
    }
}

TEST(PlacementMemory, HiddenElsewhereThanPlacedItOpensThereAgain) {
    PlacementMemory memory;
    memory.hidden({5, 5});
    EXPECT_FALSE(memory.keepsPlace()) << "never placed";
    memory.placed(QMargins(), {100, 100});
    memory.hidden({101, 100});
    EXPECT_FALSE(memory.keepsPlace()) << "where it was placed";
    memory.hidden({300, 100});
    EXPECT_TRUE(memory.keepsPlace());
    EXPECT_FALSE(memory.movedByUser());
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
