// The application's mark in the popover header and the icon tile of a
// settings card.
#pragma once

#include <QWidget>

namespace tessaline {

// The brand mark, tinted brand, `height` pixels tall.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(double height, QWidget* parent = nullptr);
    // The symbol drawn: the application's mark, or the stand-in when the mark
    // is not among the resources.
    static QString symbolName();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
};

// A symbol at 13 pixels in brandInk, centred on a 26 × 26 tile with a brand
// gradient and border.
class IconTile : public QWidget {
    Q_OBJECT
public:
    explicit IconTile(const QString& symbol, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

} // namespace tessaline
