// The settings card and its rows: plain card rows, labelled rows, labelled
// card rows with an optional switch column, and picker rows.
#pragma once

#include "views/kit/text_block.h"

#include <QVariant>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QVBoxLayout;

namespace tessaline {

class SegmentedTabs;

// A titled card: icon tile and 13.5-pixel semibold title, then the rows, on a
// raised, bordered, lifted radius-14 surface.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return content_; }
    QString title() const { return title_->text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBlock* title_;
    QVBoxLayout* content_;
};

// One row of a card: content 12 pixels apart, at least 28 tall, 6 above and
// below, under a hairline separator.
class CardRow : public QWidget {
    Q_OBJECT
public:
    explicit CardRow(QWidget* parent = nullptr);
    QHBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* content_;
};

// A wrapping title on the left, the control on the right, an optional footer
// below. The title is 12 pixels for small controls, else 13, and dims while
// the row is disabled.
class LabeledRow : public QWidget {
    Q_OBJECT
public:
    LabeledRow(const QString& title, double minLineHeight, QWidget* control, QWidget* footer = nullptr,
               QWidget* parent = nullptr);
    TextBlock* titleBlock() const { return title_; }
    QWidget* control() const { return control_; }

protected:
    bool event(QEvent* event) override;

private:
    void updateTitleFont();
    TextBlock* title_;
    QWidget* control_;
};

// A labelled row inside a card; with the switch column, the accessory sits in
// a column exactly Theme::switchColumn() wide after the control. Without the
// column the accessory is not shown.
class LabeledCardRow : public CardRow {
    Q_OBJECT
public:
    LabeledCardRow(const QString& title, bool switchColumn, QWidget* control, QWidget* accessory = nullptr,
                   QWidget* footer = nullptr, QWidget* parent = nullptr);
    LabeledRow* labeledRow() const { return row_; }
    // The reserved column, or null without one.
    QWidget* switchColumnWidget() const { return column_; }

private:
    LabeledRow* row_;
    QWidget* column_ = nullptr;
};

// A labelled choice: segmented buttons or a pop-up menu.
class PickerRow : public LabeledCardRow {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QVariant value;
    };

    PickerRow(const QString& title, const QVector<Option>& options, const QVariant& selection, bool segmented,
              QWidget* footer = nullptr, QWidget* parent = nullptr);

    QVariant selection() const { return selection_; }
    void setSelection(const QVariant& value);

signals:
    void selectionChanged(const QVariant& value);

private:
    QVector<Option> options_;
    QVariant selection_;
    QComboBox* menu_ = nullptr;
    SegmentedTabs* segments_ = nullptr;
};

} // namespace tessaline
