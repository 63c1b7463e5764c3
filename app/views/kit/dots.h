// Status dots with their halo and the queue dots, filled or ringed.
#pragma once

#include "views/kit/text_block.h"

#include <QWidget>

namespace tessaline {

// An 8-pixel dot on a 14-pixel halo of the same colour at 0.2.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(const Ink& color, QWidget* parent = nullptr);
    void setColor(const Ink& color);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ink color_;
};

// An 8-pixel dot, filled, or a 1.5-pixel ring inside its edge.
class QueueDot : public QWidget {
    Q_OBJECT
public:
    QueueDot(bool filled, const Ink& color, QWidget* parent = nullptr);
    bool filled() const { return filled_; }
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool filled_;
    Ink color_;
};

} // namespace tessaline
