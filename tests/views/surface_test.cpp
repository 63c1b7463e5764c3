/*
 * Samples single pixels of painted images and compares sizes to check how surfaces, tiles and
 * capped scroll areas look and measure. The surface tests paint straight into an image through a
 * shared helper, while the tile goes through the support code's widget renderer. Expected
 * translucent colours are first blended onto white, then compared with a small tolerance for
 * rounding. The tests share no state of their own.
 */
#include "views/kit/captions.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/surface.h"
#include "views/kit/tile.h"
#include "views_test_support.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::distance;
using testing::over;
using testing::render;

TEST(ShadowLip, CrescentUnderTheBottomEdge) {
    // With a height of 30 and a radius of 8, the lip starts where the bottom corners begin to
    // curve, at 30 - 8 = 22, and ends one unit below the edge, at 31. Only the strip between the
    // curved edge and its shifted copy is filled, so y = 29.5 in the middle is outside.
    const QPainterPath lip = shadowLipPath(QRectF(0, 0, 100, 30), 8);
    const QRectF bounds = lip.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-6);
    EXPECT_NEAR(bounds.right(), 100, 1e-6);
    EXPECT_NEAR(bounds.top(), 30 - 8, 1e-6);
    EXPECT_NEAR(bounds.bottom(), 31, 1e-6);
    EXPECT_TRUE(lip.contains(QPointF(50, 30.5)));  // the band under the edge
    EXPECT_FALSE(lip.contains(QPointF(50, 29.5))); // not the surface itself
    EXPECT_FALSE(lip.contains(QPointF(50, 31.5)));
}

TEST(ShadowLip, RadiusIsClampedAndAFlatSurfaceGivesABand) {
    const QRectF clamped = shadowLipPath(QRectF(0, 0, 40, 10), 30).boundingRect();
    EXPECT_NEAR(clamped.top(), 5, 1e-6); // radius 5: half the height
    // With no height the radius is cut to 0, so no corner is left to follow and a plain band 40
    // wide and 1 high remains.
    const QPainterPath band = shadowLipPath(QRectF(0, 0, 40, 0), 8);
    EXPECT_NEAR(band.boundingRect().height(), 1, 1e-6);
    EXPECT_NEAR(band.boundingRect().width(), 40, 1e-6);
    EXPECT_TRUE(band.contains(QPointF(20, 0.5)));
}

QImage paintedSurface(bool stroke, bool lifted) {
    // The image is two rows taller than the surface, so row 30 shows what is painted below the
    // rect. White on white means that only the border or the lip can change a pixel.
    QImage image(60, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintSurface(painter, QRectF(0, 0, 60, 30), QColor(Qt::white),
                 stroke ? std::optional<QColor>(QColor(Qt::black)) : std::nullopt, 8, lifted, Appearance::light);
    return image;
}

TEST(Surface, BorderOnlyWhenStrokedAndInsideTheEdge) {
    const QImage plain = paintedSurface(false, false);
    EXPECT_EQ(plain.pixelColor(30, 0), QColor(Qt::white));
    const QImage stroked = paintedSurface(true, false);
    EXPECT_LT(stroked.pixelColor(30, 0).red(), 20); // the 1-pixel line is the first row
    EXPECT_EQ(stroked.pixelColor(30, 1), QColor(Qt::white));
    EXPECT_EQ(stroked.pixelColor(30, 30), QColor(Qt::white)); // nothing grows beyond the rect
}

TEST(Surface, LiftedSurfaceHasALipBelow) {
    const QImage lifted = paintedSurface(false, true);
    const QColor expected = over(Theme::shadow().opacity(0.6).resolve(Appearance::light), Qt::white);
    EXPECT_LE(distance(lifted.pixelColor(30, 30), expected), 2);
    EXPECT_NE(lifted.pixelColor(30, 30), QColor(Qt::white));
    EXPECT_EQ(paintedSurface(false, false).pixelColor(30, 30), QColor(Qt::white));
}

TEST(DimmedWhenDisabled, OpacityFollowsTheEnabledState) {
    EXPECT_DOUBLE_EQ(dimmedOpacity(false), 0.45);
    EXPECT_DOUBLE_EQ(dimmedOpacity(true), 1.0);
    QWidget widget;
    dimWhenDisabled(&widget);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
    // The effect exists only while the widget is disabled, so the pointer has to be fetched again
    // after each change of state.
    widget.setEnabled(false);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.45);
    widget.setEnabled(true);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
}

TEST(Tile, ToneFillAndNoBorderWhenNeutral) {
    for (Tone tone : {Tone::neutral, Tone::bad}) {
        Tile tile(tone);
        tile.contentLayout()->addWidget(new Caption(QStringLiteral("Řádek"), 12, Theme::ink()));
        const QImage image = render(tile, Appearance::light, QSize(120, 40));
        const QColor fill = over(toneFill(tone).resolve(Appearance::light), Qt::white);
        // The point (100, 20) lies to the right of the short caption, so it shows bare fill. The
        // edge is sampled at the middle of the top row, away from the corners.
        EXPECT_LE(distance(image.pixelColor(100, 20), fill), 2);
        const QColor edge = image.pixelColor(60, 0);
        if (tone == Tone::neutral) EXPECT_LE(distance(edge, fill), 2);
        else EXPECT_GT(distance(edge, fill), 8);
    }
}

TEST(ScrollWhenTall, AsTallAsContentUpToTheMaximum) {
    // Without a proposed width the content's own 80 is kept, and its height of 50 is under the
    // maximum. With 200 proposed, the width becomes 200 and the height of 150 is cut to 100.
    EXPECT_EQ(cappedSize(std::nullopt, QSizeF(80, 50), 100), QSizeF(80, 50));
    EXPECT_EQ(cappedSize(200.0, QSizeF(80, 150), 100), QSizeF(200, 100));

    auto makeContent = [](int rows) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < rows; ++i) {
            auto* row = new QWidget;
            row->setFixedHeight(20);
            layout->addWidget(row);
        }
        return content;
    };
    // Three rows of 20 need 60, which fits under 100. Ten rows need 200, so the hint stops at 100
    // and the rest has to scroll.
    ScrollWhenTall shortOne(100, makeContent(3));
    shortOne.resize(200, shortOne.sizeHint().height());
    EXPECT_EQ(shortOne.sizeHint().height(), 60);
    EXPECT_FALSE(shortOne.scrolls());
    ScrollWhenTall tallOne(100, makeContent(10));
    tallOne.resize(200, 100);
    EXPECT_EQ(tallOne.sizeHint().height(), 100);
    EXPECT_TRUE(tallOne.scrolls());
}

} // namespace
} // namespace tessaline
