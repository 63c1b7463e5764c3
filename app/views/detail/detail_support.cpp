/*
 * Converts the plans' tones and UTF-8 texts for the widgets and draws two small marks. The
 * spinner's timer only advances a step and asks for a repaint; painting turns the step into an
 * angle. The symbol mark has no changing state.
 */
#include "views/detail/detail_support.h"

#include "views/kit/appearance.h"
#include "views/kit/symbols.h"

#include <QPainter>

namespace tessaline {

Tone kitTone(PlanTone tone) {
    switch (tone) {
    case PlanTone::good: return Tone::good;
    case PlanTone::brand: return Tone::brand;
    case PlanTone::hold: return Tone::hold;
    case PlanTone::bad: return Tone::bad;
    case PlanTone::neutral: return Tone::neutral;
    }
    return Tone::neutral;
}

// Passing the length keeps text after an embedded null character.
QString qtext(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 0.96 s.
        step_ = (step_ + 1) % 12;
        update();
    });
    setAccessibleName(QStringLiteral("Probíhá"));
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::ink3().resolve(currentAppearance());
    const double width = std::max(1.5, diameter_ / 8.0);
    // Inset so that the stroke stays inside the widget: a diameter of 11 gives a 1.5 px pen and an
    // 8 px circle.
    const QRectF rect = QRectF(0, 0, diameter_, diameter_).adjusted(width, width, -width, -width);
    QColor track = ink;
    track.setAlphaF(0.25f);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(rect);
    painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
    // Angles are sixteenths of a degree, counterclockwise from three o'clock, so the minus turns
    // the arc clockwise. Step 3 starts it at six o'clock.
    painter.drawArc(rect, -step_ * 30 * 16, 100 * 16);
}

SymbolMark::SymbolMark(const QString& symbol, int size, const Ink& ink, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), ink_(ink) {
    setFixedSize(size, size);
}

void SymbolMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(0, 0, size_, size_), symbol_, resolveInk(ink_, currentAppearance()));
}

} // namespace tessaline
