// The popover's tab bar: segments sharing a track, each a title with an
// optional count and failure dot; the selected one on a raised segment.
#pragma once

#include <QVariant>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace tessaline {

class SegmentedTabs : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QVariant tab;
        QString title;
        std::optional<std::int64_t> count;
        bool dot = false;
    };

    explicit SegmentedTabs(const QVector<Segment>& segments, const QVariant& selection = {}, QWidget* parent = nullptr);

    QVariant selection() const { return selection_; }
    void setSelection(const QVariant& tab);
    void setSegments(const QVector<Segment>& segments);
    const QVector<Segment>& segments() const { return segments_; }

    // The text after a segment's title: its count ("0" included), or empty.
    static QString countText(const Segment& segment);
    // What assistive technology reads for a segment: the title, the count
    // when given, and "něco selhalo" for the failure dot.
    static QString accessibleText(const Segment& segment);
    // The hit and selection rectangle of a segment.
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double labelWidth(const Segment& segment) const;
    int selectedIndex() const;

    QVector<Segment> segments_;
    QVariant selection_;
};

} // namespace tessaline
