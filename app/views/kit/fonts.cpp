#include "views/kit/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace tessaline {

namespace {
double logicalDpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpi = screen->logicalDotsPerInchY();
        if (dpi > 0) return dpi;
    }
    return 96.0;
}
} // namespace

QFont kitFont(double pixels, QFont::Weight weight, FontDesign design, double letterSpacing) {
    QFont font = design == FontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                  : QGuiApplication::font();
    font.setPointSizeF(pixels * 72.0 / logicalDpi());
    font.setWeight(weight);
    font.setItalic(false);
    if (letterSpacing != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

double kitFontPixels(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

} // namespace tessaline
