/*
 * Turns a fraction, an optional reserve and an optional mark into widths along a track, then
 * paints them. The arithmetic stands in free functions that need no widget; paintEvent asks for it
 * at the track's current width, so a resize needs no stored state. Widths count from the leading
 * edge, and only painting turns them round for right-to-left layouts.
 */
#include "views/kit/meter_bar.h"

#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessaline {

namespace {
double limited(double fraction) {
    // Not-a-number fails every comparison, so without its own test it would pass through std::min
    // and reach the widths and the rounding.
    if (std::isnan(fraction) || fraction <= 0) return 0;
    return std::min(fraction, 1.0);
}
} // namespace

MeterGeometry meterGeometry(double fraction, bool over, std::optional<double> reserve, std::optional<double> mark,
                            double trackWidth) {
    MeterGeometry g;
    const double width = std::max(0.0, std::isnan(trackWidth) ? 0.0 : trackWidth);
    g.fraction = limited(fraction);
    g.fillWidth = g.fraction * width;
    // When over, the reserve is dropped altogether. Otherwise the veil never outruns the fill:
    // fraction 0.3 and reserve 0.5 on a track of 200 give 60, not 100.
    if (reserve && !over) {
        g.showsReserve = true;
        const double r = std::isnan(*reserve) ? 0.0 : *reserve;
        g.reserveWidth = r <= 0 ? 0.0 : width * std::min(g.fraction, r);
    }
    // The margin of 2 is half the 4-pixel plate painted under the mark: on a track of 160, a mark
    // at 0 sits at 2 and one at 1 at 158. On a track of 3 the limits cross and the result is 1;
    // std::clamp doesn't allow crossed limits.
    if (mark && !std::isnan(*mark)) {
        // From 2 to width − 2; the upper limit wins on a narrow track.
        g.markCentre = std::min(std::max(*mark * width, 2.0), width - 2.0);
    }
    return g;
}

std::string meterSpokenPercent(double fraction) {
    const long long percent = std::llround(limited(fraction) * 100.0);
    // Room for any long long with its sign, so the conversion can't fail; it writes no terminator,
    // hence the string built from the range.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, percent);
    (void)ec;
    return std::string(buffer, end) + " %";
}

MeterBar::MeterBar(double fraction, bool over, std::optional<double> reserve, std::optional<double> mark,
                   std::optional<QString> spokenValue, QWidget* parent)
    : QWidget(parent), fraction_(fraction), over_(over), reserve_(reserve), mark_(mark), spoken_(std::move(spokenValue)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The parameter hides the method of the same name and has been moved from, hence this->.
    setAccessibleDescriptionOf(this, this->spokenValue());
}

MeterGeometry MeterBar::geometryAt(double width) const { return meterGeometry(fraction_, over_, reserve_, mark_, width); }

QString MeterBar::spokenValue() const {
    if (spoken_) return *spoken_;
    return QString::fromStdString(meterSpokenPercent(fraction_));
}

QRectF MeterBar::trackRect() const {
    return QRectF(0, (height() - meterTrackHeight) / 2, width(), meterTrackHeight);
}

void MeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Appearance appearance = currentAppearance();
    const QRectF track = trackRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const MeterGeometry g = geometryAt(track.width());
    const double radius = meterTrackHeight / 2;
    painter.setBrush(Theme::fill().resolve(appearance));
    painter.drawRoundedRect(track, radius, radius);
    auto leading = [&](double w) {
        // QRectF's right() is the true edge, x + width, so nothing is added to it here.
        return rtl ? QRectF(track.right() - w, track.top(), w, track.height()) : QRectF(track.left(), track.top(), w, track.height());
    };
    if (g.fillWidth > 0) {
        const QRectF fill = leading(g.fillWidth);
        QPainterPath capsule;
        // A fill narrower than the track's height gets narrower corners: a width of 2 gives a
        // horizontal radius of 1.
        const double r = std::min(radius, fill.width() / 2);
        capsule.addRoundedRect(fill, r, radius);
        painter.save();
        // The clip gives the veil the fill's rounded ends. It must be restored before the mark,
        // which reaches beyond the fill.
        painter.setClipPath(capsule);
        // The gradient runs across the fill itself, from its leading to its
        // trailing end, however far it reaches.
        painter.setBrush(over_ ? Theme::meterFillOver(fill, appearance, rtl) : Theme::meterFill(fill, appearance, rtl));
        painter.drawRect(fill);
        if (g.showsReserve && g.reserveWidth > 0) {
            painter.setBrush(Theme::panel().opacity(0.5).resolve(appearance));
            painter.drawRect(leading(g.reserveWidth));
        }
        painter.restore();
    }
    if (g.markCentre) {
        const double x = rtl ? track.right() - *g.markCentre : track.left() + *g.markCentre;
        const double midY = track.center().y();
        painter.setBrush(Theme::panel().resolve(appearance));
        painter.drawRoundedRect(QRectF(x - 2, midY - 7, 4, 14), 2, 2);
        painter.setBrush(Theme::ink().resolve(appearance));
        painter.drawRoundedRect(QRectF(x - 1, midY - 6, 2, 12), 1, 1);
    }
}

} // namespace tessaline
