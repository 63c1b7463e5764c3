// Text fields in the kit's field look (a radius-8 control surface with a
// strong hairline border) and the popover's search field.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QToolButton;

namespace tessaline {

class TextBlock;

// The shared field look: a frame that paints the surface around its editor
// and focuses the editor on a click anywhere inside it.
class FieldFrame : public QWidget {
    Q_OBJECT
public:
    FieldFrame(bool small, bool monospaced, QWidget* parent = nullptr);

    static double fieldHeight(bool small) { return small ? 22 : 26; }
    static double fieldInset(bool small) { return small ? 8 : 10; }
    static double fontPixels(bool small) { return small ? 12 : 12.5; }

    QLineEdit* editor() const { return editor_; }
    QHBoxLayout* rowLayout() const { return row_; }
    bool isSmall() const { return small_; }
    void setSmall(bool small);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void applyLook();
    bool small_;
    bool monospaced_;
    QLineEdit* editor_;
    QHBoxLayout* row_;
};

// A labelled text field. The placeholder is the prompt, else the title. A
// secure field masks its text and never lets it be copied.
class ThemeTextField : public FieldFrame {
    Q_OBJECT
public:
    ThemeTextField(const QString& title, const std::optional<QString>& prompt = std::nullopt, bool secure = false,
                   bool monospaced = false, bool autofocus = false, QWidget* parent = nullptr);

    QString text() const { return editor()->text(); }
    void setText(const QString& text) { editor()->setText(text); }
    // Empties the field together with its undo history, so what it held (a
    // token) cannot be brought back into it (QLineEdit::clear keeps it there).
    void forgetText() { editor()->setText(QString()); }
    QString title() const { return title_; }
    bool isSecure() const { return secure_; }

signals:
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    QString title_;
    bool secure_;
    bool autofocus_;
    bool focusedOnce_ = false;
};

// The search box: a magnifier that focuses it (Ctrl+F does too), the text,
// then a clear button while there is text or the shortcut reminder while not.
// Escape empties the text, and with the text already empty leaves the field.
class SearchField : public FieldFrame {
    Q_OBJECT
public:
    explicit SearchField(const QString& prompt, QWidget* parent = nullptr);

    QString text() const { return editor()->text(); }
    void setText(const QString& text) { editor()->setText(text); }
    QToolButton* searchButton() const { return search_; }
    QToolButton* clearButton() const { return clear_; }
    TextBlock* shortcutReminder() const { return reminder_; }
    // The owner's focus state: read, set, and told when it changes.
    bool isFocused() const { return editor()->hasFocus(); }
    void setFocused(bool focused);

signals:
    void textChanged(const QString& text);
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTrailing();
    QToolButton* search_;
    QToolButton* clear_;
    TextBlock* reminder_;
};

} // namespace tessaline
