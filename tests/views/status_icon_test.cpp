/*
 * Checks how bot states become the tray icon: the choice of badge, the colours, the count text,
 * the rendered pixels and the icon cache. The pixel tests build a Key, render it and read single
 * points through sample(), which takes canvas units; near() and transparent() then judge the
 * colour. Where a part must be cut out of the mark, the ring and eye tests also render the key
 * without the part that cuts, to prove that ink would have been there. Icons from icon() stay in a
 * cache that outlives a single call, and the last test writes sheets of pictures to disk.
 */
#include "views/kit/status_icon.h"
#include "views/kit/theme.h"
#include "views_test_support.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tessaline {
namespace {

using StatusIcon::Badge;
using StatusIcon::Key;
using testing::distance;

// A pixel of the image at a canvas point (units, y up).
QColor sample(const QImage& image, double x, double y) {
    // The width alone is enough because the images are square. pixelColor counts physical pixels
    // whatever the device pixel ratio, so at ratio 2 the 22-unit canvas spans 44 pixels and half a
    // unit is one pixel.
    const QPointF p = StatusIcon::toImage(x, y, image.width());
    // floor picks the pixel that contains the point, so 13.7 reads pixel 13. A bare cast would
    // turn -0.3 into pixel 0, inside the image; floor gives -1, outside it.
    return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

// Exactly zero alpha: an edge pixel with a trace of ink fails, so points tested with this must lie
// clear of antialiased edges.
bool transparent(const QColor& color) {
    return color.alpha() == 0;
}

// Alpha must be at least 240 of 255, so a faint pixel does not match even if its hue is right.
// Tests that count pixels or rule a colour out pass a smaller tolerance than 24.
bool near(const QColor& actual, const QColor& expected, int tolerance = 24) {
    return actual.alpha() >= 240 && distance(actual, expected) <= tolerance;
}

// Names a badge in failure messages. There is no default case, so a compiler with switch warnings
// can point out a new enumerator that has no name yet.
const char* name(Badge badge) {
    switch (badge) {
    case Badge::none:
        return "none";
    case Badge::working:
        return "working";
    case Badge::paused:
        return "paused";
    case Badge::stopped:
        return "stopped";
    case Badge::off:
        return "off";
    case Badge::limit:
        return "limit";
    case Badge::error:
        return "error";
    case Badge::update:
        return "update";
    }
    return "?";
}

BotState::InProgressJob job(std::int64_t iid) {
    BotState::InProgressJob job;
    job.iid = iid;
    return job;
}

// An off bot with a job still running shows the working badge; only with an empty job list does it
// show off. Stopped and working keep their badge whether or not jobs are left, since the number
// belongs to the count and not to the badge.
TEST(StatusIconBadge, OneBadgePerStatus) {
    const UpdateRequirement requirement{};
    const struct {
        BotStatus status;
        Badge badge;
    } cases[] = {
        {BotStatus::off({job(1)}), Badge::working},
        {BotStatus::off({}), Badge::off},
        {BotStatus::stopped(0), Badge::stopped},
        {BotStatus::stopped(2), Badge::stopped},
        {BotStatus::updateRequired(requirement), Badge::update},
        {BotStatus::error("x"), Badge::error},
        {BotStatus::working(0), Badge::working},
        {BotStatus::working(3), Badge::working},
        {BotStatus::paused(Date{}), Badge::paused},
        {BotStatus::waitingForLimit("weekly-budget"), Badge::limit},
        {BotStatus::idle(), Badge::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusIcon::badge(c.status), c.badge) << name(c.badge);
}

// The desktop's standard colours, light and dark; glyphs white or black.
TEST(StatusIconBadge, ColourTable) {
    const struct {
        Badge badge;
        // The values have no alpha byte. QColor::fromRgb ignores alpha and makes an opaque colour,
        // so 0x007AFF compares as a solid blue.
        QRgb light, dark;
        Qt::GlobalColor glyph;
    } cases[] = {
        {Badge::working, 0x007AFF, 0x0A84FF, Qt::white}, {Badge::paused, 0xFFCC00, 0xFFD60A, Qt::black},
        {Badge::stopped, 0x8E8E93, 0x98989D, Qt::white}, {Badge::off, 0x8E8E93, 0x98989D, Qt::white},
        {Badge::limit, 0xFF9500, 0xFF9F0A, Qt::black},   {Badge::error, 0xFF3B30, 0xFF453A, Qt::white},
        {Badge::update, 0xFF9500, 0xFF9F0A, Qt::black},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // An empty optional stands for "no badge", so a caller has to test the fill before using
        // it.
        EXPECT_FALSE(StatusIcon::colors(Badge::none, appearance).fill.has_value());
        for (const auto& c : cases) {
            const auto colors = StatusIcon::colors(c.badge, appearance);
            // ASSERT and not EXPECT, because the next line dereferences the fill, which is
            // undefined for an empty optional.
            ASSERT_TRUE(colors.fill.has_value()) << name(c.badge);
            EXPECT_EQ(*colors.fill, QColor::fromRgb(appearance == Appearance::dark ? c.dark : c.light))
                << name(c.badge);
            EXPECT_EQ(colors.glyph, QColor(c.glyph)) << name(c.badge);
        }
    }
    // The first argument is the problem flag. Without problems the mark is black on light and
    // white on dark; with them it takes the red of the error badge in the same appearance.
    EXPECT_EQ(StatusIcon::markColor(false, Appearance::light), QColor(Qt::black));
    EXPECT_EQ(StatusIcon::markColor(false, Appearance::dark), QColor(Qt::white));
    EXPECT_EQ(StatusIcon::markColor(true, Appearance::light), QColor::fromRgb(0xFF3B30));
    EXPECT_EQ(StatusIcon::markColor(true, Appearance::dark), QColor::fromRgb(0xFF453A));
}

TEST(StatusIconCount, TextOfTheCount) {
    // Zero and negative counts give empty text, 99 is still written out, and 100 is the first to
    // become "99+".
    EXPECT_EQ(StatusIcon::countText(0), QString());
    EXPECT_EQ(StatusIcon::countText(-1), QString());
    EXPECT_EQ(StatusIcon::countText(1), QStringLiteral("1"));
    EXPECT_EQ(StatusIcon::countText(99), QStringLiteral("99"));
    EXPECT_EQ(StatusIcon::countText(100), QStringLiteral("99+"));
}

TEST(StatusIconImage, SquareImagesAtRatiosOneAndTwo) {
    for (double ratio : {1.0, 2.0}) {
        const QImage image = StatusIcon::render(Key{}, ratio);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // Pixels grow with the ratio, 22 by 22 and then 44 by 44, while the stored device pixel
        // ratio keeps the logical size at 22.
        EXPECT_EQ(image.size(), QSize(int(22 * ratio), int(22 * ratio)));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
    }
    const QIcon icon = StatusIcon::icon(Key{});
    EXPECT_EQ(icon.availableSizes().size(), 2);
}

// For every status: the badge's centre holds the glyph or the fill, the rim
// of the badge the fill, and the ring around the badge is cleared out of the
// mark; in light and dark, with and without the eye and the count.
TEST(StatusIconImage, BadgeCentreRimAndCutOutForEveryStatus) {
    // y grows upward, so badgeX and badgeY name the lower-left corner, and half the side added on
    // both axes reaches the centre.
    const double cx = StatusIcon::Layout::badgeX + StatusIcon::Layout::badgeSide / 2;
    const double cy = StatusIcon::Layout::badgeY + StatusIcon::Layout::badgeSide / 2;
    const struct {
        const char* what;
        BotStatus status;
        bool glyphAtCentre; // else the fill shows through the glyph's middle
    } cases[] = {
        {"off with a job", BotStatus::off({job(4)}), false},
        {"off", BotStatus::off({}), true},
        {"stopped", BotStatus::stopped(1), true},
        {"update", BotStatus::updateRequired(UpdateRequirement{"2.0", std::nullopt}), true},
        {"error", BotStatus::error("x"), true},
        {"working", BotStatus::working(2), false},
        {"tick", BotStatus::working(0), false},
        {"paused", BotStatus::paused(Date{}), false},
        {"limit", BotStatus::waitingForLimit("five-hour-limit"), true},
    };
    for (bool dark : {false, true}) {
        const Appearance appearance = dark ? Appearance::dark : Appearance::light;
        for (bool humanReview : {false, true}) {
            for (std::int64_t count : {0, 2}) {
                // The reference image: the same key without a badge shows what the mark looks like
                // where the badge would cut into it. It depends only on the outer loops, so one
                // image serves all the statuses.
                const QImage bare = StatusIcon::render(Key{Badge::none, dark, humanReview, false, count}, 2);
                for (const auto& c : cases) {
                    // Nine statuses run under eight combinations of appearance, eye and count, 72
                    // in all, so the trace has to name the failing one.
                    SCOPED_TRACE(std::string(c.what) + (dark ? " dark" : " light") +
                                 (humanReview ? " eye" : "") + (count ? " count" : ""));
                    const Badge badge = StatusIcon::badge(c.status);
                    const QImage image = StatusIcon::render(Key{badge, dark, humanReview, false, count}, 2);
                    const auto colors = StatusIcon::colors(badge, appearance);
                    ASSERT_TRUE(colors.fill.has_value());
                    const QColor centre = sample(image, cx, cy);
                    EXPECT_TRUE(near(centre, c.glyphAtCentre ? colors.glyph : *colors.fill))
                        << centre.name(QColor::HexArgb).toStdString();
                    // 3.4 units from the centre is past the glyph but still inside the ring's
                    // inner radius of 4.5. One point lies to the left, the next one above.
                    EXPECT_TRUE(near(sample(image, cx - 3.4, cy), *colors.fill));
                    EXPECT_TRUE(near(sample(image, cx, cy + 3.4), *colors.fill));
                    // Along the ring (4.5 < r < 5.5) in the upper-left quarter,
                    // where the mark lies: cleared; without a badge some of it is ink.
                    int inkWithout = 0;
                    for (int step = 0; step <= 20; ++step) {
                        // Steps of 4.5 degrees from straight up (step 0: cx, cy + 5) to straight
                        // left (step 20: cx - 5, cy). Radius 5.0 is the middle of the ring, one
                        // pixel from either edge at ratio 2, which keeps edge pixels out of the
                        // zero-alpha test.
                        const double angle = std::numbers::pi / 2 + (std::numbers::pi / 2) * step / 20;
                        const double x = cx + 5.0 * std::cos(angle), y = cy + 5.0 * std::sin(angle);
                        EXPECT_TRUE(transparent(sample(image, x, y))) << step;
                        if (!transparent(sample(bare, x, y))) ++inkWithout;
                    }
                    // Without this the loop could pass on empty canvas: at least one of the 21
                    // points must hold ink in the reference image.
                    EXPECT_GT(inkWithout, 0);
                }
            }
        }
    }
}

TEST(StatusIconImage, NoBadgeWhenIdle) {
    const double cx = StatusIcon::Layout::badgeX + StatusIcon::Layout::badgeSide / 2;
    ASSERT_EQ(StatusIcon::badge(BotStatus::idle()), Badge::none);
    for (bool dark : {false, true})
        for (bool humanReview : {false, true})
            for (std::int64_t count : {0, 3}) {
                const Appearance appearance = dark ? Appearance::dark : Appearance::light;
                const QImage image = StatusIcon::render(Key{Badge::none, dark, humanReview, false, count}, 2);
                // The mark's right edge runs through the badge's place: no
                // badge colour there, and nothing cut out of it.
                for (Badge badge : StatusIcon::allBadges) {
                    // Badge::none is in allBadges but has no fill, so it must be skipped before
                    // the dereference below.
                    if (badge == Badge::none) continue;
                    const QColor fill = *StatusIcon::colors(badge, appearance).fill;
                    // Fourteen points up the badge's vertical centre line, y from 1 to 7.5. With
                    // the narrow tolerance of 8 only a real badge colour counts as a match.
                    for (double y = 1; y < 8; y += 0.5)
                        EXPECT_FALSE(near(sample(image, cx, y), fill, 8));
                }
                // A cleared pixel would fail here because near() rejects low alpha; the colour
                // itself gets a wider tolerance of 40.
                EXPECT_TRUE(near(sample(image, 15.15, 9.6), StatusIcon::markColor(false, appearance), 40));
            }
}

// The mark's left edge is ink in the label colour, red with problems.
TEST(StatusIconImage, MarkColour) {
    const double x = 2.85, y = 7.0;
    for (bool dark : {false, true}) {
        const Appearance appearance = dark ? Appearance::dark : Appearance::light;
        const QImage plain = StatusIcon::render(Key{Badge::working, dark, false, false, 0}, 2);
        // The two keys differ only in the fourth field, the problem flag, so a change of colour
        // can come from nothing else.
        const QImage problem = StatusIcon::render(Key{Badge::working, dark, false, true, 0}, 2);
        EXPECT_TRUE(near(sample(plain, x, y), StatusIcon::markColor(false, appearance)));
        EXPECT_TRUE(near(sample(problem, x, y), StatusIcon::markColor(true, appearance)));
    }
    // Light: near black; dark: near white.
    EXPECT_LT(sample(StatusIcon::render(Key{}, 2), x, y).lightness(), 40);
    // Only the badge and the dark flag are given; the other fields keep their defaults. Lightness
    // runs from 0 to 255.
    EXPECT_GT(sample(StatusIcon::render(Key{Badge::none, true}, 2), x, y).lightness(), 215);
}

// The eye sits in the top-right corner in the label colour, cut out of the mark.
TEST(StatusIconImage, EyeForHumanReviews) {
    // Stops the test at once if there is no eye to draw, since the checks below depend on it.
    ASSERT_TRUE(StatusIcon::hasEye());
    using namespace StatusIcon::Layout;
    const double ex = eyeX + eyeWidth / 2, ey = eyeY + eyeHeight / 2;
    for (bool dark : {false, true}) {
        const Appearance appearance = dark ? Appearance::dark : Appearance::light;
        for (Badge badge : {Badge::none, Badge::error}) {
            // The problem flag is on in both images, so the mark is red while the eye is expected
            // in the label colour. Ink of the mark can then not pass for the eye.
            const QImage with = StatusIcon::render(Key{badge, dark, true, true, 0}, 2);
            const QImage without = StatusIcon::render(Key{badge, dark, false, true, 0}, 2);
            EXPECT_TRUE(near(sample(with, ex, ey), StatusIcon::markColor(false, appearance)));
            // The eye's white is see-through, so the panel shows through it.
            EXPECT_LT(sample(with, ex - 1.2, ey).alpha(), 100);
            int cleared = 0, inkWithout = 0, samples = 0;
            for (double y = eyeY + 1; y <= eyeY + eyeHeight - 1; y += 0.25, ++samples) {
                // Alpha below 64 counts as cleared, so a trace of blending this close to the eye
                // is accepted.
                if (sample(with, eyeX - 0.3, y).alpha() < 64) ++cleared;
                if (!transparent(sample(without, eyeX - 0.3, y))) ++inkWithout;
            }
            // Proves that the line crosses the mark when no eye is drawn; otherwise the cleared
            // count would mean nothing.
            EXPECT_GT(inkWithout, 0);
            EXPECT_EQ(cleared, samples);
        }
    }
}

// The count pill in the top-left corner: label colour with digits in the
// opposite colour; nothing of the kind without a count.
TEST(StatusIconImage, CountPill) {
    using namespace StatusIcon::Layout;
    for (bool dark : {false, true}) {
        const QColor pill = StatusIcon::markColor(false, dark ? Appearance::dark : Appearance::light);
        // The digits take the label colour of the other appearance: white on a black pill in
        // light, black on a white pill in dark.
        const QColor digit = StatusIcon::markColor(false, dark ? Appearance::light : Appearance::dark);
        for (std::int64_t count : {0, 1, 7, 12, 250}) {
            SCOPED_TRACE(count);
            // The problem flag keeps the mark red, so its ink is not counted as pill or digit.
            const QImage image = StatusIcon::render(Key{Badge::working, dark, true, true, count}, 2);
            // These count samples, not pixels. At two pixels per unit a step of 0.25 is half a
            // pixel, so one pixel can be hit four times: more than 40 hits means at least 11
            // pixels, more than 8 at least 3.
            int pillPixels = 0, digitPixels = 0;
            for (double x = pillX + 0.25; x < 12; x += 0.25)
                for (double y = pillY + 0.25; y < pillY + pillHeight; y += 0.25) {
                    const QColor c = sample(image, x, y);
                    if (near(c, pill, 10)) ++pillPixels;
                    if (near(c, digit, 10)) ++digitPixels;
                }
            if (count == 0) {
                EXPECT_EQ(digitPixels, 0);
            } else {
                EXPECT_GT(pillPixels, 40);
                EXPECT_GT(digitPixels, 8);
                // The pill's left end is solid and cut out of the mark to its right.
                EXPECT_TRUE(near(sample(image, pillX + 1.2, pillY + pillHeight / 2), pill, 10));
                // y grows upward, so this point lies half a unit below the pill's lower edge,
                // where the mark must be cleared.
                EXPECT_TRUE(transparent(sample(image, pillX + 0.5, pillY - 0.5)));
            }
        }
    }
}

TEST(StatusIconCache, OneIconPerKeyAndBounded) {
    const QIcon first = StatusIcon::icon(Key{Badge::paused, true, false, false, 0});
    // Taken after the first call, because earlier tests may have filled the cache already; only
    // the change matters.
    const int held = StatusIcon::cachedIcons();
    // Copies of a QIcon share their cacheKey, so equal keys show that the second call returned the
    // held icon and did not build a new one.
    EXPECT_EQ(StatusIcon::icon(Key{Badge::paused, true, false, false, 0}).cacheKey(), first.cacheKey());
    EXPECT_EQ(StatusIcon::cachedIcons(), held);
    // Counts above the largest share one image.
    EXPECT_EQ(StatusIcon::icon(Key{Badge::working, false, false, false, 500}).cacheKey(),
              StatusIcon::icon(Key{Badge::working, false, false, false, 101}).cacheKey());
    // Asks for three times as many counts as the cache may hold. The icons are dropped, as only
    // the cache's size is checked afterwards.
    for (std::int64_t count = 0; count < 3 * StatusIcon::cacheLimit; ++count)
        StatusIcon::icon(Key{Badge::working, false, false, false, count});
    EXPECT_LE(StatusIcon::cachedIcons(), StatusIcon::cacheLimit);
}

// Every variant of the icon at ratios 1 and 2, on a light and a dark panel,
// for people to look at: pictures/status_icon_<light|dark>_<ratio>x.png has
// one row per badge and one column per combination of eye, problem and count;
// status_icon_<light|dark>_1x_zoomed.png shows the tray size four times larger.
TEST(StatusIconPictures, EveryVariant) {
    for (bool dark : {false, true}) {
        for (double ratio : {1.0, 2.0}) {
            // The icon plus a margin of 4 units on each side: 30 pixels at ratio 1, 60 at ratio 2.
            const int cell = int(22 * ratio) + int(8 * ratio);
            // Eye, problem and three counts make 12 columns. This product and the 8 rows of the
            // sheet must follow the loops below, or images land outside the sheet.
            const int columns = 2 * 2 * 3;
            QImage sheet(columns * cell, 8 * cell, QImage::Format_ARGB32_Premultiplied);
            sheet.fill(dark ? QColor(0x1E, 0x1F, 0x24) : QColor(0xEC, 0xEC, 0xEE));
            QPainter painter(&sheet);
            int row = 0;
            for (Badge badge : StatusIcon::allBadges) {
                // The count changes fastest, then the problem, then the eye. Eye, no problem and
                // count 12 is column 6 + 0 + 2 = 8, drawn at x = 8 * 30 + 4 = 244 at ratio 1.
                int column = 0;
                for (bool humanReview : {false, true})
                    for (bool problem : {false, true})
                        for (std::int64_t count : {0, 2, 12}) {
                            QImage image =
                                StatusIcon::render(Key{badge, dark, humanReview, problem, count}, ratio);
                            // drawImage shrinks an image by its device pixel ratio, so with 2 left
                            // in place the 44 pixels would be drawn as 22.
                            image.setDevicePixelRatio(1);
                            painter.drawImage(column * cell + int(4 * ratio), row * cell + int(4 * ratio),
                                              image);
                            ++column;
                        }
                ++row;
            }
            // The drawing must be finished before the sheet is saved and scaled.
            painter.end();
            const QString path = testing::savePicture(
                sheet, QStringLiteral("status_icon_%1_%2x").arg(dark ? u"dark" : u"light").arg(int(ratio)));
            EXPECT_TRUE(QFile::exists(path));
            // FastTransformation repeats pixels without smoothing, so the 360 by 240 sheet becomes
            // 1440 by 960 with hard edges.
            if (ratio == 1.0) // the tray size, enlarged pixel for pixel
                testing::savePicture(
                    sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                    QStringLiteral("status_icon_%1_1x_zoomed").arg(dark ? u"dark" : u"light"));
        }
    }
}

} // namespace
} // namespace tessaline
