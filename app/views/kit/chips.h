// Capsule chips for states, counts and badges; the chip that opens a menu and
// the filter pill that toggles.
#pragma once

#include "views/kit/accessibility.h"
#include "views/kit/theme.h"

#include <QAbstractButton>
#include <QWidget>

class QMenu;

namespace tessaline {

enum class ChipSize { regular, large };

// Everything a chip paints, measured from its inputs. The text is drawn on
// one line; the chips take it through `outsideLine` when it is set.
struct ChipLook {
    QString text;
    Tone tone = Tone::neutral;
    bool dot = false;
    bool chevron = false;
    ChipSize size = ChipSize::regular;

    QFont font() const;
    double spacing() const;
    double inset() const;
    double minHeight() const;
    double dotDiameter() const;
    // The chip's ideal size: it never stretches, wraps or shortens its text.
    QSize sizeHint() const;
    // Large hold chips are bordered in holdChipBorder; neutral chips not at all.
    std::optional<ThemeColor> border() const;
    void paint(QPainter& painter, const QRectF& rect, Appearance appearance) const;
};

// Read as static text named by its text.
class Chip : public QWidget, public PaintedText {
    Q_OBJECT
public:
    Chip(const QString& text, Tone tone, bool dot = false, bool chevron = false, ChipSize size = ChipSize::regular,
         QWidget* parent = nullptr);

    const ChipLook& look() const { return look_; }
    QString text() const { return look_.text; }
    void setText(const QString& text);
    void setTone(Tone tone);
    QString readText() const override;

    static std::optional<ThemeColor> border(Tone tone, ChipSize size);

    QSize sizeHint() const override { return look_.sizeHint(); }
    QSize minimumSizeHint() const override { return look_.sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChipLook look_;
};

// A regular chip with a chevron that opens its menu when pressed.
class ChipMenu : public QAbstractButton {
    Q_OBJECT
public:
    ChipMenu(const QString& text, Tone tone, QWidget* parent = nullptr);

    QMenu* menu() const { return menu_; }
    const ChipLook& look() const { return look_; }
    void setText(const QString& text);
    QSize sizeHint() const override { return look_.sizeHint(); }
    QSize minimumSizeHint() const override { return look_.sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChipLook look_;
    QMenu* menu_;
};

// A filter pill: a brand chip while on, a neutral one while off; a click
// flips it.
class ToggleChip : public QAbstractButton, public ClickedToggle {
    Q_OBJECT
public:
    explicit ToggleChip(const QString& text, bool on = false, QWidget* parent = nullptr);

    ChipLook look() const;
    QSize sizeHint() const override { return look().sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessaline
