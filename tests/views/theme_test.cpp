/*
 * Pins the palette: which shade a named colour gives in light and in dark, how tones map to ink,
 * fill and border, and how the appearance itself is chosen. Most checks pass the appearance
 * explicitly and so depend on no state. The last test instead goes through the shared appearance
 * monitor, which resolving without an argument consults. It has to leave that monitor light, as
 * the test program's main set it.
 */
#include "views/kit/appearance.h"
#include "views/kit/theme.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// The colour is held by reference to what the Theme accessor returns. A shade written without an
// opacity takes the default one.
struct PairCase {
    const char* name;
    const ThemeColor& color;
    Shade light;
    Shade dark;
};

TEST(Theme, NamedPairsResolveToTheirShades) {
    const PairCase cases[] = {
        {"panel", Theme::panel(), {0xFFFFFF}, {0x161A21}},
        {"background", Theme::background(), {0xFBFBFA}, {0x090B0F}},
        {"fill", Theme::fill(), {0x818B98, 0.13}, {0xFFFFFF, 0.06}},
        {"control", Theme::control(), {0xFFFFFF}, {0xFFFFFF, 0.07}},
        {"segment", Theme::segment(), {0xFFFFFF}, {0xFFFFFF, 0.14}},
        {"ink", Theme::ink(), {0x0E1116}, {0xEEF1F5}},
        {"ink3", Theme::ink3(), {0x5A616D}, {0x8F98A6}},
        {"lineStrong", Theme::lineStrong(), {0x0E1116, 0.17}, {0xFFFFFF, 0.16}},
        {"shadow", Theme::shadow(), {0x0E1116, 0.07}, {0x000000, 0.4}},
        {"brand", Theme::brand(), {0x2A78D6}, {0x3987E5}},
        {"button", Theme::button(), {0x1F6BC9}, {0x2D6FD0}},
        {"holdBackground", Theme::holdBackground(), {0xEC835A, 0.18}, {0xEC835A, 0.2}},
        {"badInk", Theme::badInk(), {0xB3261E}, {0xFF8F86}},
        {"reviewNote", Theme::reviewNote(), {0xFFFFFF}, {0x161A21}},
        {"reviewCode", Theme::reviewCode(), {0x818B98, 0.2}, {0xFFFFFF, 0.09}},
    };
    // Shades are compared before any conversion to QColor, so a difference in opacity too small to
    // survive rounding still fails. The trace names the row.
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color.shade(Appearance::light), c.light);
        EXPECT_EQ(c.color.shade(Appearance::dark), c.dark);
    }
}

TEST(Theme, AccentsAreTheSameInBothAppearances) {
    // Pointers are listed because an initializer list cannot hold references.
    for (const ThemeColor* color : {&Theme::good(), &Theme::warn(), &Theme::bad(), &Theme::severityP1(),
                                    &Theme::severityP2(), &Theme::severityP3(), &Theme::severityP1Ink()})
        EXPECT_EQ(color->resolve(Appearance::light), color->resolve(Appearance::dark));
    EXPECT_EQ(Theme::severityP1(), Theme::bad());
    EXPECT_EQ(Theme::severityP2(), Theme::warn());
    // Equal values, separate colours.
    EXPECT_EQ(Theme::panel(), Theme::reviewNote());
    // Comparing addresses proves that these are two objects, so one can be given another value
    // without changing the other.
    EXPECT_NE(&Theme::panel(), &Theme::reviewNote());
}

TEST(Theme, ShadeBecomesAnSrgbColour) {
    const QColor color = Shade{0x2A78D6, 0.5}.color();
    EXPECT_EQ(color.red(), 0x2A);
    EXPECT_EQ(color.green(), 0x78);
    EXPECT_EQ(color.blue(), 0xD6);
    // The tolerance leaves room for an alpha rounded to eight bits: 128 / 255 is 0.50196, which is
    // 0.00196 away from 0.5.
    EXPECT_NEAR(color.alphaF(), 0.5, 0.002);
}

TEST(Theme, DerivedColoursAndGradients) {
    EXPECT_EQ(Theme::holdChipBorder().shade(Appearance::light), (Shade{0xEC835A, 0.55}));
    // The track starts at x = 10 rather than 0, so a gradient that ended at the width, 100,
    // instead of the right edge, 110, would be noticed.
    const QRectF track(10, 0, 100, 6);
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QLinearGradient fill = Theme::meterFill(track, appearance);
        // Both stops are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(fill.stops().size(), 2);
        EXPECT_EQ(fill.stops()[0].second, Theme::brand().resolve(appearance));
        EXPECT_EQ(fill.stops()[1].second, QColor(0x6E, 0x5B, 0xDC));
        EXPECT_EQ(fill.start(), QPointF(10, 0));
        EXPECT_EQ(fill.finalStop(), QPointF(110, 0));
        const QLinearGradient over = Theme::meterFillOver(track, appearance);
        EXPECT_EQ(over.stops()[0].second, Theme::warn().resolve(appearance));
        EXPECT_EQ(over.stops()[1].second, Theme::bad().resolve(appearance));
    }
}

TEST(Tone, InkFillAndBorder) {
    struct Case {
        Tone tone;
        ThemeColor ink;
        Shade lightFill;
        std::optional<Shade> lightBorder;
    };
    const Case cases[] = {
        {Tone::good, Theme::goodInk(), {0x0CA30C, 0.13}, Shade{0x0CA30C, 0.32}},
        {Tone::brand, Theme::brandInk(), {0x2A78D6, 0.12}, Shade{0x2A78D6, 0.28}},
        {Tone::hold, Theme::holdInk(), {0xEC835A, 0.18}, Shade{0xEC835A, 0.45}},
        {Tone::bad, Theme::badInk(), {0xD03B3B, 0.13}, Shade{0xD03B3B, 0.3}},
        {Tone::neutral, Theme::ink2(), {0x818B98, 0.13}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tone));
        EXPECT_EQ(toneInk(c.tone), c.ink);
        EXPECT_EQ(toneFill(c.tone).shade(Appearance::light).rgb, c.lightFill.rgb);
        // The colour value has to match exactly, while the opacity is compared with a tiny
        // tolerance, so that one worked out by multiplication also passes.
        EXPECT_NEAR(toneFill(c.tone).shade(Appearance::light).opacity, c.lightFill.opacity, 1e-9);
        const auto border = toneBorder(c.tone);
        // This must stop the test on a mismatch, because the block below dereferences the expected
        // border whenever the actual one exists.
        ASSERT_EQ(border.has_value(), c.lightBorder.has_value());
        if (border) {
            EXPECT_EQ(border->shade(Appearance::light).rgb, c.lightBorder->rgb);
            EXPECT_NEAR(border->shade(Appearance::light).opacity, c.lightBorder->opacity, 1e-9);
        }
    }
}

// Scheme 1 gives dark and 2 gives light, even against the window colour. With 0, an unknown value
// such as 7, or no scheme, the window colour decides: 0xEF is light and 0x2A is dark.
TEST(Appearance, PortalSchemeThenPaletteLightness) {
    const QColor lightWindow(0xEF, 0xEF, 0xEF), darkWindow(0x2A, 0x2A, 0x2A);
    struct Case {
        std::optional<std::uint32_t> scheme;
        QColor window;
        Appearance expected;
    };
    const Case cases[] = {
        {1u, lightWindow, Appearance::dark},       {2u, darkWindow, Appearance::light},
        {0u, darkWindow, Appearance::dark},        {0u, lightWindow, Appearance::light},
        {7u, lightWindow, Appearance::light},      {std::nullopt, darkWindow, Appearance::dark},
        {std::nullopt, lightWindow, Appearance::light},
    };
    for (const Case& c : cases) EXPECT_EQ(appearanceFrom(c.scheme, c.window), c.expected);
}

TEST(Appearance, ForcedAppearanceDecidesResolvedColours) {
    auto& monitor = AppearanceMonitor::instance();
    int changes = 0;
    // The lambda refers to a local counter while the monitor outlives the test, so the connection
    // has to be cut before the test returns.
    auto connection = QObject::connect(&monitor, &AppearanceMonitor::changed, [&] { ++changes; });
    monitor.force(Appearance::dark);
    EXPECT_EQ(Theme::panel().resolve(), QColor(0x16, 0x1A, 0x21));
    monitor.force(Appearance::light);
    EXPECT_EQ(Theme::panel().resolve(), QColor(Qt::white));
    // The count relies on starting light: the first call switches to dark and the second back
    // again, which makes two changes.
    EXPECT_EQ(changes, 2);
    QObject::disconnect(connection);
}

} // namespace
} // namespace tessaline
