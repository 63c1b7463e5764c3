/*
 * Measures and paints capsule chips. A ChipLook holds the text, tone, dot, chevron and size, and
 * works out both its ideal size and its painting from the same font and insets, so the widgets
 * just hand it their rectangle. Chip and ChipMenu store a look and change it through setters,
 * while ToggleChip builds a fresh one from the button's text and checked state at each use. Text
 * goes through outsideLine before it reaches a look; the accessible name is set from the text as
 * given.
 */
#include "views/kit/chips.h"

#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/text_block.h"

#include <QMenu>
#include <QPainter>

#include <cmath>

namespace tessaline {

namespace {
constexpr double chevronSide = 7.0;
}

QFont ChipLook::font() const {
    return size == ChipSize::large ? kitFont(12, QFont::DemiBold) : kitFont(10.5, QFont::DemiBold, FontDesign::regular, 0.2);
}
double ChipLook::spacing() const { return size == ChipSize::large ? 6 : 5; }
double ChipLook::inset() const { return size == ChipSize::large ? 10 : 7; }
double ChipLook::minHeight() const { return size == ChipSize::large ? 22 : 17; }
double ChipLook::dotDiameter() const { return size == ChipSize::large ? 7 : 6; }

// The width adds up the same pieces by which paint advances x, so the two must change together. A
// regular chip with a chevron and a text 40.2 wide needs 2 * 7 + 40.2 + 5 + 7 = 66.2, rounded up
// to 67 so that no fraction is cut off.
QSize ChipLook::sizeHint() const {
    const QFontMetricsF metrics(font());
    double width = 2 * inset() + metrics.horizontalAdvance(text);
    if (dot) width += dotDiameter() + spacing();
    if (chevron) width += spacing() + chevronSide;
    const double height = std::max(minHeight(), std::ceil(metrics.height()));
    return {int(std::ceil(width)), int(std::ceil(height))};
}

std::optional<ThemeColor> ChipLook::border() const { return Chip::border(tone, size); }

void ChipLook::paint(QPainter& painter, const QRectF& rect, Appearance appearance) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto stroke = border();
    // Half the height as the radius turns the ends into half circles; a tone without a border
    // passes no stroke.
    paintSurface(painter, rect, toneFill(tone).resolve(appearance),
                 stroke ? std::optional<QColor>(stroke->resolve(appearance)) : std::nullopt, rect.height() / 2, false,
                 appearance);
    const QColor ink = toneInk(tone).resolve(appearance);
    const QFontMetricsF metrics(font());
    double x = rect.left() + inset();
    const double midY = rect.center().y();
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(x, midY - dotDiameter() / 2, dotDiameter(), dotDiameter()));
        x += dotDiameter() + spacing();
    }
    painter.setFont(font());
    painter.setPen(ink);
    const double textWidth = metrics.horizontalAdvance(text);
    // The extra pixel gives the text room for rounding; x moves on by the measured width alone, so
    // the chevron stays where sizeHint counted it.
    drawTextLine(painter, QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    x += textWidth;
    if (chevron) {
        x += spacing();
        paintSymbol(painter, QRectF(x, midY - chevronSide / 2, chevronSide, chevronSide), QStringLiteral("chevron.down"), ink);
    }
    painter.restore();
}

Chip::Chip(const QString& text, Tone tone, bool dot, bool chevron, ChipSize size, QWidget* parent)
    : QWidget(parent), look_{outsideLine(text), tone, dot, chevron, size} {
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleNameOf(this, text);
}

QString Chip::readText() const {
    return plainForReading(look_.text);
}

void Chip::setText(const QString& text) {
    look_.text = outsideLine(text);
    setAccessibleNameOf(this, text);
    updateGeometry();
    update();
}

// The tone changes colours and border but not the measured size, so a repaint is enough; setText
// also has to tell the layout.
void Chip::setTone(Tone tone) {
    look_.tone = tone;
    update();
}

// A large hold chip is the one departure from the tone's usual border. ChipLook::border asks here
// too, so the rule lives in one place.
std::optional<ThemeColor> Chip::border(Tone tone, ChipSize size) {
    if (tone == Tone::hold && size == ChipSize::large) return Theme::holdChipBorder();
    return toneBorder(tone);
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look_.paint(painter, QRectF(rect()), currentAppearance());
}

ChipMenu::ChipMenu(const QString& text, Tone tone, QWidget* parent)
    : QAbstractButton(parent), look_{outsideLine(text), tone, false, true, ChipSize::regular},
      menu_(new OutsideTextMenu(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleNameOf(this, text);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty menu is not opened; otherwise it appears 2 pixels below the chip's left edge.
        if (!menu_->isEmpty()) menu_->popup(mapToGlobal(QPoint(0, height() + 2)));
    });
}

void ChipMenu::setText(const QString& text) {
    look_.text = outsideLine(text);
    setAccessibleNameOf(this, text);
    updateGeometry();
    update();
}

void ChipMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(dimmedOpacity(isEnabled()));
    look_.paint(painter, QRectF(rect()), currentAppearance());
}

ToggleChip::ToggleChip(const QString& text, bool on, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setChecked(on);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleNameOf(this, text);
}

// The tone is read from the checked state at each call, so a toggle needs no bookkeeping here: the
// button repaints itself and gets the new look.
ChipLook ToggleChip::look() const {
    return ChipLook{outsideLine(text()), isChecked() ? Tone::brand : Tone::neutral};
}

void ToggleChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(dimmedOpacity(isEnabled()));
    look().paint(painter, QRectF(rect()), currentAppearance());
}

} // namespace tessaline
