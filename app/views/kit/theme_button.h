// The button of the application's own look: primary (filled) or secondary
// (bordered and lifted), regular or small, optionally full width. A pressed
// button darkens under a 12 % black veil; a disabled one shows at 0.45.
#pragma once

#include <QAbstractButton>

class QPainter;

namespace tessaline {

class ThemeButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary };

    ThemeButton(const QString& text, Kind kind = Kind::secondary, bool small = false, bool fullWidth = false,
                QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // Changes between filled and bordered in place.
    void setKind(Kind kind);
    // The style's own small flag, or the control size small or mini.
    bool isSmall() const;
    // The face inside the widget; the pixel below it holds the lip.
    QRectF faceRect() const;
    static double faceHeight(bool small) { return small ? 22 : 26; }
    static double horizontalInset(bool small) { return small ? 9 : 12; }
    static QFont faceFont(bool small);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Draws what the face shows inside its insets: the text, elided.
    virtual void paintLabel(QPainter& painter, const QRectF& label, const QColor& ink);

private:
    Kind kind_;
    bool small_;
    bool fullWidth_;
};

} // namespace tessaline
