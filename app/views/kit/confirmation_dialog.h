// A question asked before an action that cannot be taken back (sending a
// review, removing an account): a window-modal dialog with the question as
// its title and first line, a message below it and its buttons in the
// platform's order. Both texts may quote outside text (the bot's message,
// account and project names), so they are the kit's painted text: drawn as
// written, never as markup, never a link; assistive technologies read the
// dialog as an alert named by its question and described by its message.
//
// The keyboard works as in the platform's message boxes: Return presses the
// default button (or the focused one), Escape presses the escape button,
// closing the window counts as the escape button and Ctrl+C copies the
// question and the message.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>


namespace tessaline {

class TextBlock;

class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    enum class Icon { none, warning };

    explicit ConfirmationDialog(QWidget* parent = nullptr);

    // The question (also the window's title) and the message; an empty
    // message is not shown.
    void setTexts(const QString& question, const QString& message);
    QString text() const { return question_; }
    QString informativeText() const { return message_; }
    TextBlock* questionBlock() const { return questionBlock_; }
    TextBlock* messageBlock() const { return messageBlock_; }

    void setIcon(Icon icon);

    // Buttons are placed by their role, as the platform places them.
    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role);
    QList<QAbstractButton*> buttons() const;
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const { return default_; }
    void setEscapeButton(QAbstractButton* button);
    QAbstractButton* escapeButton() const { return escape_; }
    // The button that closed the dialog: the one pressed, or the escape
    // button when the window was closed; none while it is open.
    QAbstractButton* clickedButton() const { return clicked_; }

signals:
    // A button was pressed (not sent when the window is closed otherwise).
    void buttonClicked(QAbstractButton* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void pressed(QAbstractButton* button);

    QString question_;
    QString message_;
    QWidget* icon_ = nullptr;
    TextBlock* questionBlock_ = nullptr;
    TextBlock* messageBlock_ = nullptr;
    QDialogButtonBox* box_ = nullptr;
    QPointer<QPushButton> default_;
    QPointer<QAbstractButton> escape_;
    QPointer<QAbstractButton> clicked_;
};

} // namespace tessaline
