// The kit's fonts. Sizes are given in logical pixels, the unit of every size in
// the kit, and may be fractional (12.5, 10.5).
#pragma once

#include <QFont>

namespace tessaline {

enum class FontDesign { regular, monospaced };

QFont kitFont(double pixels, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::regular,
              double letterSpacing = 0.0);

// The pixel size a kit font was made for (its point size at the screen's
// logical resolution).
double kitFontPixels(const QFont& font);

} // namespace tessaline
