// A vertical scroller exactly as tall as its content while the content fits
// under a maximum height, and exactly that height (scrolling) beyond it.
#pragma once

#include <QScrollArea>

#include <optional>

namespace tessaline {

// The size the scroller takes: the proposed width when given, else the
// content's; the content's height capped at maxHeight.
QSizeF cappedSize(std::optional<double> proposedWidth, QSizeF content, double maxHeight);

class ScrollWhenTall : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollWhenTall(double maxHeight, QWidget* content = nullptr, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double maxHeight);
    // Whether the content is taller than the room given.
    bool scrolls() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyleScrollBar();
    int contentHeight(int width) const;
    int contentHintWidth() const;
    double maxHeight_;
};

} // namespace tessaline
