// A tinted block (a list row, a progress note): content inset 7 by 10 pixels on
// a radius-10 surface in the tone's fill and border.
#pragma once

#include "views/kit/theme.h"

#include <QWidget>

class QVBoxLayout;

namespace tessaline {

class Tile : public QWidget {
    Q_OBJECT
public:
    explicit Tile(Tone tone, QWidget* parent = nullptr);

    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_;
    QVBoxLayout* content_;
};

} // namespace tessaline
