// The palette of every window: named colours, each a pair of a light and a
// dark shade chosen at paint time, the two meter gradients, and the semantic
// tones of chips and tiles.
#pragma once

#include "views/kit/appearance.h"

#include <QColor>
#include <QLinearGradient>
#include <QPalette>

class QApplication;

#include <cstdint>
#include <optional>

namespace tessaline {

// One side of a colour pair: 0xRRGGBB and an opacity from 0 to 1.
struct Shade {
    std::uint32_t rgb = 0;
    double opacity = 1.0;

    QColor color() const;
    bool operator==(const Shade&) const = default;
};

// A colour that resolves to its light or dark shade when it is drawn.
class ThemeColor {
public:
    constexpr ThemeColor(Shade light, Shade dark) : light_(light), dark_(dark) {}

    Shade shade(Appearance appearance) const { return appearance == Appearance::dark ? dark_ : light_; }
    QColor resolve(Appearance appearance) const { return shade(appearance).color(); }
    // In the appearance the application paints in now.
    QColor resolve() const { return resolve(currentAppearance()); }
    // The same pair with both opacities multiplied by `factor` ("brand at 0.12").
    ThemeColor opacity(double factor) const;

    bool operator==(const ThemeColor&) const = default;

private:
    Shade light_;
    Shade dark_;
};

namespace Theme {

constexpr ThemeColor pair(Shade light, Shade dark) { return ThemeColor(light, dark); }

const ThemeColor& panel();
const ThemeColor& background();
const ThemeColor& raised();
const ThemeColor& sunken();
const ThemeColor& fill();
const ThemeColor& control();
const ThemeColor& segment();
const ThemeColor& ink();
const ThemeColor& ink2();
const ThemeColor& ink3();
const ThemeColor& line();
const ThemeColor& lineStrong();
const ThemeColor& shadow();
const ThemeColor& brand();
const ThemeColor& brandInk();
const ThemeColor& button();
const ThemeColor& good();
const ThemeColor& goodInk();
const ThemeColor& warn();
const ThemeColor& holdInk();
const ThemeColor& holdBackground();
const ThemeColor& bad();
const ThemeColor& badInk();
const ThemeColor& severityP1Ink();
const ThemeColor& severityP2Ink();
const ThemeColor& severityP3();
const ThemeColor& severityP3Ink();
const ThemeColor& reviewNote();
const ThemeColor& reviewFinding();
const ThemeColor& reviewCode();

// Derived colours.
const ThemeColor& severityP1();     // bad
const ThemeColor& severityP2();     // warn
const ThemeColor& holdChipBorder(); // warn at 0.55

// The second stop of the meter gradient, the same in both appearances.
inline constexpr Shade meterFillEnd{0x6E5BDC, 1.0};

// Leading-to-trailing gradients across `rect` (right-to-left layouts mirror).
QLinearGradient meterFill(const QRectF& rect, Appearance appearance, bool rightToLeft = false);
QLinearGradient meterFillOver(const QRectF& rect, Appearance appearance, bool rightToLeft = false);

// The width the settings rows reserve for a switch (our switch control's width).
double switchColumn();

} // namespace Theme

// A palette from the theme for the standard widgets the kit hosts (menus,
// pop-up buttons, scroll bars), so they match the appearance.
QPalette kitPalette(Appearance appearance);

// Keeps the application palette the kit palette of the current appearance,
// now and at every change of appearance (the program and the view tests).
void followAppearanceInPalette(QApplication& application);

enum class Tone { good, brand, hold, bad, neutral };

inline constexpr Tone allTones[] = {Tone::good, Tone::brand, Tone::hold, Tone::bad, Tone::neutral};

// Text and dot colour of a tone.
ThemeColor toneInk(Tone tone);
// Fill of chips and tiles of a tone.
ThemeColor toneFill(Tone tone);
// The border of a tone; none at all for neutral.
std::optional<ThemeColor> toneBorder(Tone tone);

} // namespace tessaline
