// Small pieces the detail window's widgets share: the kit tone of a planned
// tone, a spinning progress mark and a tinted symbol.
#pragma once

#include "model/plan_tone.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"

#include <QTimer>
#include <QWidget>

#include <string>

namespace tessaline {

Tone kitTone(PlanTone tone);
QString qtext(const std::string& text);

// The room an 11 px spinner takes before a small button's title (see
// ThemeButton::setLeadingRoom).
inline constexpr double spinnerRoom = 14;

// A small spinning arc in ink3, turning only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    int step_ = 0;
    QTimer timer_;
};

// One of the kit's symbols at a fixed size in an ink.
class SymbolMark : public QWidget {
    Q_OBJECT
public:
    SymbolMark(const QString& symbol, int size, const Ink& ink, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    Ink ink_;
};

} // namespace tessaline
