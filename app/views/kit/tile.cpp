/*
 * Paints a rounded surface in the colours of its tone behind whatever is added to its layout,
 * resolving them at each repaint.
 */
#include "views/kit/tile.h"

#include "views/kit/surface.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tessaline {

Tile::Tile(Tone tone, QWidget* parent) : QWidget(parent), tone_(tone) {
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(10, 7, 10, 7);
    content_->setSpacing(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// A tone affects only colours, so a repaint is enough and the layout stays.
void Tile::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void Tile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    const auto border = toneBorder(tone_);
    paintSurface(painter, rect(), toneFill(tone_).resolve(appearance),
                 border ? std::optional<QColor>(border->resolve(appearance)) : std::nullopt, 10, false, appearance);
}

} // namespace tessaline
