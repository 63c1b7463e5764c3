#include "views/kit/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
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
// The desktop's fixed font, by way of the "monospace" alias, may resolve to
// a face that fontconfig does not mark as fixed pitch (Noto Sans Mono, which
// fonts-droid-fallback brings along, ranks above DejaVu Sans Mono): the
// first family the font database knows as fixed pitch stands in for it,
// DejaVu Sans Mono (always there beside fontconfig) first.
QFont monospacedBase() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    static QString askedFor;
    static QString chosen;
    if (font.family() == askedFor) {
        if (!chosen.isEmpty()) font.setFamily(chosen);
        return font;
    }
    askedFor = font.family();
    chosen.clear();
    if (QFontInfo(font).fixedPitch()) return font;
    QStringList candidates{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("Noto Mono")};
    candidates += QFontDatabase::families();
    for (const QString& family : candidates) {
        QFont candidate = font;
        candidate.setFamily(family);
        const QFontInfo info(candidate);
        if (info.family() == family && info.fixedPitch()) {
            chosen = family;
            return candidate;
        }
    }
    return font;
}

} // namespace

QFont kitFont(double pixels, QFont::Weight weight, FontDesign design, double letterSpacing) {
    QFont font = design == FontDesign::monospaced ? monospacedBase() : QGuiApplication::font();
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
