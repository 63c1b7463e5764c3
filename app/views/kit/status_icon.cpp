/*
 * Paints a status icon from a Key: a mark, a badge for the state, an eye for human review and a
 * pill with a count. render paints one image, and icon wraps two of them in a QIcon and keeps it
 * in a cache shared by the whole process. Positions are in canvas units with y up, which box and
 * at flip for the painter. The badge, the eye and the pill each clear a ring around themselves
 * first, so the order of calls in render decides what covers what. The cache has no lock and holds
 * pixmaps, so icon belongs on the GUI thread.
 */
#include "views/kit/status_icon.h"

#include "views/kit/fonts.h"
#include "views/kit/marks.h"
#include "views/kit/symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <utility>
#include <variant>

namespace tessaline::StatusIcon {

namespace {

constexpr double units = Layout::canvasUnits;

// Canvas rectangles (x, y of the bottom-left corner, y up) in the painter's
// canvas units with y down. The painter is scaled from units to pixels once.
QRectF box(double x, double y, double width, double height) {
    // QRectF wants the top-left corner, hence y + height: a box at y 2 with height 3 gets its top
    // at units - 5.
    return QRectF(toImage(x, y + height, units), QSizeF(width, height));
}
QPointF at(double x, double y) {
    return toImage(x, y, units);
}

// The panel's label colour: black on light, white on dark.
QColor labelColor(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
}

// The desktop's standard accent colours, one shade for light and one for dark.
QColor systemColor(QRgb light, QRgb dark, Appearance appearance) {
    return QColor::fromRgb(appearance == Appearance::dark ? dark : light);
}
QColor systemBlue(Appearance a) {
    return systemColor(0x007AFF, 0x0A84FF, a);
}
QColor systemYellow(Appearance a) {
    return systemColor(0xFFCC00, 0xFFD60A, a);
}
QColor systemGray(Appearance a) {
    return systemColor(0x8E8E93, 0x98989D, a);
}
QColor systemOrange(Appearance a) {
    return systemColor(0xFF9500, 0xFF9F0A, a);
}
QColor systemRed(Appearance a) {
    return systemColor(0xFF3B30, 0xFF453A, a);
}

// A symbol rasterised at the final pixel size of `rect` (in canvas units),
// so it stays sharp under the painter's scale.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    // m11 is the number of pixels per unit, because render only scales its painter, by the same
    // factor both ways.
    const double scale = painter.worldTransform().m11();
    const QPixmap pixmap = symbolPixmap(name, rect.size(), color, scale);
    if (pixmap.isNull()) return;
    painter.drawPixmap(rect, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

// Clears `shape` (in canvas units) from everything drawn so far.
void cutOut(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    // Clear makes the pixels transparent whatever the colour, which is why black will do; restore
    // brings back normal painting for the part drawn next.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(shape, Qt::black);
    painter.restore();
}

void drawMark(QPainter& painter, const Key& key, Appearance appearance) {
    const QRectF rect = box(Layout::markX, Layout::markY, Layout::markSide, Layout::markSide);
    drawSymbol(painter, rect, markSymbol(), markColor(key.problem, appearance));
}

// The glyph inside the badge, around the badge's centre c, with y up.
void drawGlyph(QPainter& painter, Badge badge, const QColor& color) {
    const double cx = Layout::badgeX + Layout::badgeSide / 2;
    const double cy = Layout::badgeY + Layout::badgeSide / 2;
    QPainterPath stroke;
    QPainterPath fill;
    // Points are offsets from the badge's centre. Each call starts a new subpath, so the two bars
    // of one glyph are not joined.
    auto line = [&](std::initializer_list<std::pair<double, double>> points) {
        bool first = true;
        for (auto [dx, dy] : points) {
            if (first)
                stroke.moveTo(at(cx + dx, cy + dy));
            else
                stroke.lineTo(at(cx + dx, cy + dy));
            first = false;
        }
    };
    switch (badge) {
    case Badge::none:
        return;
    case Badge::working: {
        // An arc of radius 2.3 from π/4 counter-clockwise to 7π/4: a ring open
        // to the right. Sampled finely enough to be smooth at any tray size.
        constexpr int steps = 48;
        constexpr double radius = 2.3;
        for (int i = 0; i <= steps; ++i) {
            // Step 0 is at 45 degrees, step 24 at 180 and step 48 at 315; the loop includes the
            // last step, or the arc would end short.
            const double angle = std::numbers::pi / 4 + (3 * std::numbers::pi / 2) * i / steps;
            const QPointF p = at(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
            if (i == 0)
                stroke.moveTo(p);
            else
                stroke.lineTo(p);
        }
        break;
    }
    case Badge::paused:
        line({{-1.2, -1.7}, {-1.2, 1.7}});
        line({{1.2, -1.7}, {1.2, 1.7}});
        break;
    case Badge::stopped:
        fill.addRect(box(cx - 1.6, cy - 1.6, 3.2, 3.2));
        break;
    case Badge::off:
        line({{-1.8, 0}, {1.8, 0}});
        break;
    case Badge::limit:
        line({{0, 2.3}, {0, 0}, {1.9, -0.8}});
        break;
    case Badge::error:
        // The dot spans -2.5 to -1.3. The stroke ends at -0.2 and its round cap reaches 0.575
        // further, to -0.775, so a gap of about half a unit stays between them.
        fill.addEllipse(box(cx - 0.6, cy - 2.5, 1.2, 1.2));
        line({{0, 2.2}, {0, -0.2}});
        break;
    case Badge::update:
        line({{0, 2.1}, {0, -1.9}});
        line({{-1.7, -0.2}, {0, -1.9}, {1.7, -0.2}});
        break;
    }
    QPen pen(color, 1.15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(stroke, pen);
    painter.fillPath(fill, color);
}

void drawBadge(QPainter& painter, Badge badge, Appearance appearance) {
    const BadgeColors badgeColors = colors(badge, appearance);
    // Badge::none has no fill and ends here, before anything is cut out of the mark.
    if (!badgeColors.fill) return;
    const QRectF rect = box(Layout::badgeX, Layout::badgeY, Layout::badgeSide, Layout::badgeSide);
    QPainterPath ring;
    ring.addEllipse(rect.adjusted(-Layout::cut, -Layout::cut, Layout::cut, Layout::cut));
    // The ring is cut before the disc goes in; the other way round it would clear the disc as
    // well.
    cutOut(painter, ring);
    QPainterPath disc;
    disc.addEllipse(rect);
    painter.fillPath(disc, *badgeColors.fill);
    drawGlyph(painter, badge, badgeColors.glyph);
}

void drawEye(QPainter& painter, Appearance appearance) {
    // Checked before the cut, so that a missing symbol leaves no hole in what is already drawn.
    if (!hasEye()) return;
    const QRectF rect = box(Layout::eyeX, Layout::eyeY, Layout::eyeWidth, Layout::eyeHeight);
    QPainterPath around;
    around.setFillRule(Qt::WindingFill);
    around.addRoundedRect(rect.adjusted(-Layout::cut, -Layout::cut, Layout::cut, Layout::cut), 3.5, 3.5);
    cutOut(painter, around);
    drawSymbol(painter, rect, QStringLiteral("eye.fill"), labelColor(appearance));
}

// The count's digits as an outline, so that they scale with the canvas and
// centre on their ink rather than on the font's line box.
QPainterPath digits(const QString& text) {
    // 100 is only a working size; drawCount scales by the measured ink, so the digits come out at
    // its height whichever font answers.
    QFont font = kitFont(100, QFont::Bold);
    font.setStyleStrategy(QFont::PreferOutline);
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path;
}

void drawCount(QPainter& painter, const QString& text, bool besideEye, Appearance appearance) {
    if (text.isEmpty()) return;
    QPainterPath glyphs = digits(text);
    const QRectF ink = glyphs.boundingRect();
    if (ink.isEmpty()) return;
    // Digits 5 units tall; the pill keeps 1.5 units on both sides and ends
    // before the eye's column (when the eye is shown) or the badge's, so
    // longer counts are set narrower.
    constexpr double digitHeight = 5.0;
    constexpr double padding = 1.5;
    const double scale = digitHeight / ink.height();
    const double widest =
        (besideEye ? Layout::eyeX - Layout::cut : Layout::badgeX + Layout::badgeSide / 2) - Layout::pillX;
    // Only the width gives way, the height stays. Ink 120 wide and 70 high has a scale of 5 / 70,
    // so it would be about 8.6 wide and the pill 11.6; if widest were 10, scaleX would drop to 7 /
    // 120 and the pill would end at exactly 10.
    const double scaleX = std::min(scale, (widest - 2 * padding) / ink.width());
    // At least as wide as high, so that a single narrow digit still sits in a round pill.
    const double width = std::max(Layout::pillHeight, ink.width() * scaleX + 2 * padding);
    const QRectF pill = box(Layout::pillX, Layout::pillY, width, Layout::pillHeight);
    QPainterPath ring;
    const double outer = Layout::pillHeight / 2 + Layout::cut;
    ring.addRoundedRect(pill.adjusted(-Layout::cut, -Layout::cut, Layout::cut, Layout::cut), outer, outer);
    cutOut(painter, ring);
    QPainterPath body;
    body.addRoundedRect(pill, Layout::pillHeight / 2, Layout::pillHeight / 2);
    painter.fillPath(body, labelColor(appearance));
    QTransform place;
    // These apply to the glyphs in reverse: the centre of their ink goes to the origin, is scaled
    // there and then moves to the pill's centre.
    place.translate(pill.center().x(), pill.center().y());
    place.scale(scaleX, scale);
    place.translate(-ink.center().x(), -ink.center().y());
    painter.fillPath(place.map(glyphs),
                     labelColor(appearance == Appearance::dark ? Appearance::light : Appearance::dark));
}

struct CacheEntry {
    Key key;
    QIcon icon;
};

std::deque<CacheEntry>& cache() {
    static std::deque<CacheEntry> entries;
    return entries;
}

} // namespace

Badge badge(const BotStatus& status) {
    // Each state has its own overload, and std::visit does not compile when an alternative has
    // none. Off still shows the working badge while its running is not empty.
    struct Visitor {
        Badge operator()(const BotStatus::Off& off) const {
            return off.running.empty() ? Badge::off : Badge::working;
        }
        Badge operator()(const BotStatus::Stopped&) const { return Badge::stopped; }
        Badge operator()(const BotStatus::UpdateRequired&) const { return Badge::update; }
        Badge operator()(const BotStatus::Error&) const { return Badge::error; }
        Badge operator()(const BotStatus::Working&) const { return Badge::working; }
        Badge operator()(const BotStatus::Paused&) const { return Badge::paused; }
        Badge operator()(const BotStatus::WaitingForLimit&) const { return Badge::limit; }
        Badge operator()(const BotStatus::Idle&) const { return Badge::none; }
    };
    return std::visit(Visitor{}, status.value);
}

BadgeColors colors(Badge badge, Appearance appearance) {
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    switch (badge) {
    case Badge::none:
        break;
    case Badge::working:
        return {systemBlue(appearance), white};
    case Badge::paused:
        return {systemYellow(appearance), black};
    case Badge::stopped:
    case Badge::off:
        return {systemGray(appearance), white};
    case Badge::limit:
    case Badge::update:
        return {systemOrange(appearance), black};
    case Badge::error:
        return {systemRed(appearance), white};
    }
    return {std::nullopt, QColor()};
}

QColor markColor(bool problem, Appearance appearance) {
    return problem ? systemRed(appearance) : labelColor(appearance);
}

// Zero and negative counts give no text, and drawCount then draws no pill. One more than
// largestCount reads as largestCount with a plus.
QString countText(std::int64_t count) {
    if (count < 1) return {};
    if (count > largestCount) return QString::number(largestCount) + u'+';
    return QString::number(count);
}

// Flips y as it scales: with twice as many pixels as units, the point (1, units) lands on (2, 0).
QPointF toImage(double x, double y, double pixels) {
    const double scale = pixels / units;
    return QPointF(x * scale, (units - y) * scale);
}

QImage render(const Key& key, double devicePixelRatio) {
    const int pixels = int(std::lround(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Appearance appearance = key.dark ? Appearance::dark : Appearance::light;
    {
        // The block around the painter ends it before the image is changed and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Everything below is in canvas units; symbols are rasterised at the
        // scaled size, so they stay sharp at every ratio.
        painter.scale(pixels / units, pixels / units);
        drawMark(painter, key, appearance);
        drawBadge(painter, key.badge, appearance);
        if (key.humanReview) drawEye(painter, appearance);
        drawCount(painter, countText(key.count), key.humanReview, appearance);
    }
    // Set only after painting: a painter on an image that already has a ratio scales by it, and
    // the drawing would be scaled twice.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon icon(const Key& wanted) {
    Key key = wanted;
    // Counts that read the same share one entry: -3 becomes 0, and whatever is above largestCount
    // becomes largestCount + 1, which still shows the plus.
    key.count = std::clamp<std::int64_t>(key.count, 0, largestCount + 1);
    auto& entries = cache();
    for (const CacheEntry& entry : entries)
        if (entry.key == key) return entry.icon;
    QIcon made;
    for (double ratio : {1.0, 2.0})
        made.addPixmap(QPixmap::fromImage(render(key, ratio)));
    // Entries stand in the order they were made and a hit does not move them, so the oldest made
    // goes first, even if it is in frequent use.
    if (int(entries.size()) >= cacheLimit) entries.pop_front();
    entries.push_back({key, made});
    return made;
}

int cachedIcons() {
    return int(cache().size());
}

QString markSymbol() {
    return BrandMark::symbolName();
}

bool hasEye() {
    // Looked up once; the first answer holds for the rest of the process.
    static const bool present = hasSymbol(QStringLiteral("eye.fill"));
    return present;
}

} // namespace tessaline::StatusIcon
