/*
 * Turns pairs of light and dark shades into the colours Qt paints with. A pair is resolved against
 * an appearance to one QColor; the gradients and the palette are built from such resolved colours,
 * while the tone functions hand back pairs for the caller to resolve. The named pairs are
 * constants created on first use and shared by reference. Code that resolves at paint time picks
 * up a new appearance with its next repaint, but a palette holds finished colours, so it is built
 * again at each change.
 */
#include "views/kit/theme.h"

#include <QApplication>

namespace tessaline {

// Shifts each 8-bit channel out of the number and scales it to 0..1: 0x2A78D6 gives 42, 120 and
// 214, so about 0.16, 0.47 and 0.84.
QColor Shade::color() const {
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(opacity));
}

// Multiplies rather than replaces, so a pair that is already translucent gets fainter: 0.07 at a
// factor of 0.5 becomes 0.035. Nothing is clamped here; the product has to stay within 0 to 1, the
// range QColor::fromRgbF accepts.
ThemeColor ThemeColor::opacity(double factor) const {
    return ThemeColor({light_.rgb, light_.opacity * factor}, {dark_.rgb, dark_.opacity * factor});
}

namespace Theme {

// The static inside the function is built at the first call and lives until the program ends, so
// callers may keep the reference and may ask for a colour while other statics are still being
// initialised.
#define TESSA_COLOR(name, light, dark)                                                                   \
    const ThemeColor& name() {                                                                         \
        static const ThemeColor color = pair(light, dark);                                             \
        return color;                                                                                  \
    }

// The parentheses around each Shade are needed: the preprocessor would take the comma in a shade
// with an opacity for the start of another macro argument.
TESSA_COLOR(panel, (Shade{0xFFFFFF}), (Shade{0x161A21}))
TESSA_COLOR(background, (Shade{0xFBFBFA}), (Shade{0x090B0F}))
TESSA_COLOR(raised, (Shade{0xFFFFFF}), (Shade{0x11151B}))
TESSA_COLOR(sunken, (Shade{0xF2F3F5}), (Shade{0x0D1015}))
TESSA_COLOR(fill, (Shade{0x818B98, 0.13}), (Shade{0xFFFFFF, 0.06}))
TESSA_COLOR(control, (Shade{0xFFFFFF}), (Shade{0xFFFFFF, 0.07}))
TESSA_COLOR(segment, (Shade{0xFFFFFF}), (Shade{0xFFFFFF, 0.14}))
TESSA_COLOR(ink, (Shade{0x0E1116}), (Shade{0xEEF1F5}))
TESSA_COLOR(ink2, (Shade{0x434A55}), (Shade{0xB3BBC7}))
TESSA_COLOR(ink3, (Shade{0x5A616D}), (Shade{0x8F98A6}))
TESSA_COLOR(line, (Shade{0x0E1116, 0.09}), (Shade{0xFFFFFF, 0.08}))
TESSA_COLOR(lineStrong, (Shade{0x0E1116, 0.17}), (Shade{0xFFFFFF, 0.16}))
TESSA_COLOR(shadow, (Shade{0x0E1116, 0.07}), (Shade{0x000000, 0.4}))
TESSA_COLOR(brand, (Shade{0x2A78D6}), (Shade{0x3987E5}))
TESSA_COLOR(brandInk, (Shade{0x1C5CAB}), (Shade{0x7FB4F3}))
TESSA_COLOR(button, (Shade{0x1F6BC9}), (Shade{0x2D6FD0}))
TESSA_COLOR(good, (Shade{0x0CA30C}), (Shade{0x0CA30C}))
TESSA_COLOR(goodInk, (Shade{0x087008}), (Shade{0x5FD35F}))
TESSA_COLOR(warn, (Shade{0xEC835A}), (Shade{0xEC835A}))
TESSA_COLOR(holdInk, (Shade{0x8A3612}), (Shade{0xF6A888}))
TESSA_COLOR(holdBackground, (Shade{0xEC835A, 0.18}), (Shade{0xEC835A, 0.2}))
TESSA_COLOR(bad, (Shade{0xD03B3B}), (Shade{0xD03B3B}))
TESSA_COLOR(badInk, (Shade{0xB3261E}), (Shade{0xFF8F86}))
TESSA_COLOR(severityP1Ink, (Shade{0xFFFFFF}), (Shade{0xFFFFFF}))
TESSA_COLOR(severityP2Ink, (Shade{0x1D0E08}), (Shade{0x1D0E08}))
TESSA_COLOR(severityP3, (Shade{0xFAB219}), (Shade{0xFAB219}))
TESSA_COLOR(severityP3Ink, (Shade{0x241A00}), (Shade{0x241A00}))
TESSA_COLOR(reviewNote, (Shade{0xFFFFFF}), (Shade{0x161A21}))
TESSA_COLOR(reviewFinding, (Shade{0xF6F8FA}), (Shade{0x1B2028}))
TESSA_COLOR(reviewCode, (Shade{0x818B98, 0.2}), (Shade{0xFFFFFF, 0.09}))

#undef TESSA_COLOR

const ThemeColor& severityP1() { return bad(); }
const ThemeColor& severityP2() { return warn(); }
// Both shades of warn are opaque, so the product is exactly 0.55 in either appearance.
const ThemeColor& holdChipBorder() {
    static const ThemeColor color = warn().opacity(0.55);
    return color;
}

namespace {
// Mirroring swaps the end points, not the stops: for a rect from x 0 to 100, right to left starts
// `from` at 100 and reaches `to` at 0. Both points lie on the top edge, so the colour varies only
// horizontally.
QLinearGradient leadingToTrailing(const QRectF& rect, const QColor& from, const QColor& to, bool rightToLeft) {
    QLinearGradient gradient(rightToLeft ? rect.topRight() : rect.topLeft(),
                             rightToLeft ? rect.topLeft() : rect.topRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}
} // namespace

// Only the first stop depends on the appearance.
QLinearGradient meterFill(const QRectF& rect, Appearance appearance, bool rightToLeft) {
    return leadingToTrailing(rect, brand().resolve(appearance), meterFillEnd.color(), rightToLeft);
}

QLinearGradient meterFillOver(const QRectF& rect, Appearance appearance, bool rightToLeft) {
    return leadingToTrailing(rect, warn().resolve(appearance), bad().resolve(appearance), rightToLeft);
}

double switchColumn() { return 38.0; }

} // namespace Theme

// Depends on its argument alone, not on the current appearance, so either palette can be built at
// any time.
QPalette kitPalette(Appearance appearance) {
    auto c = [&](const ThemeColor& color) { return color.resolve(appearance); };
    // Blends a translucent colour over `ground` into an opaque one, for roles that should not let
    // what lies beneath show through. The dark control, white at 0.07 over a panel red of 22,
    // gives 255 * 0.07 + 22 * 0.93, about 38. `ground` has to be opaque, as its own alpha is
    // ignored.
    auto solid = [&](const ThemeColor& color, const QColor& ground) {
        const QColor top = color.resolve(appearance);
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                                float(top.greenF() * a + ground.greenF() * (1 - a)),
                                float(top.blueF() * a + ground.blueF() * (1 - a)));
    };
    const QColor window = c(Theme::background());
    const QColor panel = c(Theme::panel());
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, c(Theme::ink()));
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, c(Theme::sunken()));
    palette.setColor(QPalette::Text, c(Theme::ink()));
    palette.setColor(QPalette::PlaceholderText, c(Theme::ink3()));
    palette.setColor(QPalette::Button, solid(Theme::control(), panel));
    palette.setColor(QPalette::ButtonText, c(Theme::ink()));
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, c(Theme::ink()));
    palette.setColor(QPalette::Highlight, c(Theme::button()));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, c(Theme::brandInk()));
    // Blended before lightening, because lighter() and darker() change the brightness and leave
    // the alpha as it is.
    palette.setColor(QPalette::Light, solid(Theme::lineStrong(), panel).lighter(120));
    palette.setColor(QPalette::Midlight, solid(Theme::line(), panel));
    palette.setColor(QPalette::Mid, solid(Theme::lineStrong(), panel));
    palette.setColor(QPalette::Dark, solid(Theme::lineStrong(), window).darker(130));
    palette.setColor(QPalette::Shadow, c(Theme::shadow()));
    // Has to come after the roles above are set, since it reads their active colours. Setting a
    // colour without a group fills all groups, so this then overrides just the disabled one.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor dim = palette.color(QPalette::Active, role);
        dim.setAlphaF(0.45f);
        palette.setColor(QPalette::Disabled, role, dim);
    }
    return palette;
}

// Neutral leaves the switch and takes the value after it. Without a default label the compiler can
// warn when a new tone is not handled.
ThemeColor toneInk(Tone tone) {
    switch (tone) {
    case Tone::good: return Theme::goodInk();
    case Tone::brand: return Theme::brandInk();
    case Tone::hold: return Theme::holdInk();
    case Tone::bad: return Theme::badInk();
    case Tone::neutral: break;
    }
    return Theme::ink2();
}

ThemeColor toneFill(Tone tone) {
    switch (tone) {
    case Tone::good: return Theme::good().opacity(0.13);
    case Tone::brand: return Theme::brand().opacity(0.12);
    // Already translucent, and with a different opacity per appearance (0.18 light, 0.2 dark),
    // which a single factor on warn could not give.
    case Tone::hold: return Theme::holdBackground();
    case Tone::bad: return Theme::bad().opacity(0.13);
    case Tone::neutral: break;
    }
    return Theme::fill();
}

// An empty result means that no border is drawn, which differs from a transparent colour; callers
// have to test it before resolving.
std::optional<ThemeColor> toneBorder(Tone tone) {
    switch (tone) {
    case Tone::good: return Theme::good().opacity(0.32);
    case Tone::brand: return Theme::brand().opacity(0.28);
    case Tone::hold: return Theme::warn().opacity(0.45);
    case Tone::bad: return Theme::bad().opacity(0.3);
    case Tone::neutral: break;
    }
    return std::nullopt;
}

// Applies once at the start, since the signal only reports later changes. The application is the
// context of the connection, so the captured reference is not used after it is destroyed. Each
// call adds another connection, so one call is enough.
void followAppearanceInPalette(QApplication& application) {
    auto apply = [&application] { application.setPalette(kitPalette(currentAppearance())); };
    apply();
    QObject::connect(&AppearanceMonitor::instance(), &AppearanceMonitor::changed, &application, apply);
}

} // namespace tessaline
