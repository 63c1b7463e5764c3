/*
 * Asks the stop question in a modal dialog and turns its result code into a choice. make gives
 * each button its index + 1 as the code, and choiceFor reverses that. While ask waits in exec, the
 * dialog is recorded in a shared pointer, through which dismissOpen can end the question from code
 * run by the nested event loop.
 */
#include "shell/stop_dialog_window.h"

#include "views/kit/outside_text.h"
#include "views/kit/reading_order.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaline::StopDialogWindow {

namespace {

// Null while no question waits; returned by reference so that ask can replace it.
QPointer<QDialog>& asked() {
    static QPointer<QDialog> dialog;
    return dialog;
}

} // namespace

QDialog* make(const StopDialog::Content& content, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("stopDialog"));
    setWindowTitleOf(dialog, QString::fromStdString(content.title));
    dialog->setModal(true);
    keepReadingOrder(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);

    auto* title = new QLabel(QString::fromStdString(content.title), dialog);
    title->setObjectName(QStringLiteral("stopDialogTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    // The names of the merge requests come from outside: plain text only.
    auto* text = new QLabel(QString::fromStdString(content.text), dialog);
    text->setObjectName(QStringLiteral("stopDialogText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAccessibleNameOf(text, text->text());
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Shown right to left, as desktop dialogs put the default last: cancel,
    // stop now, finish first.
    for (int index = int(content.buttons.size()) - 1; index >= 0; --index) {
        const auto& entry = content.buttons[std::size_t(index)];
        auto* button = new QPushButton(QString::fromStdString(entry.title), dialog);
        button->setObjectName(QStringLiteral("stopDialogButton%1").arg(index));
        setAccessibleNameOf(button, QString::fromStdString(entry.title));
        // With auto-default on, a focused button would become the default; off, button 0 keeps
        // that role.
        button->setAutoDefault(false);
        if (index == 0) button->setDefault(true);
        // Shifted by one because 0 already means rejected.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, index] { dialog->done(index + 1); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Escape and closing the window reject: result 0, the cancel answer.
    return dialog;
}

StopDialog::Choice choiceFor(const StopDialog::Content& content, int resultCode) {
    // With three buttons, 2 gives buttons[1], while 0 and 4 both mean cancel.
    if (resultCode < 1 || resultCode > int(content.buttons.size())) return StopDialog::Choice::cancel;
    return content.buttons[std::size_t(resultCode - 1)].choice;
}

StopDialog::Choice ask(const StopDialog::Content& content) {
    // A dialog of the window it was asked from (the popover's switch): that
    // window stays open under it.
    QDialog* dialog = make(content, QApplication::activeWindow());
    dialog->raise();
    dialog->activateWindow();
    // Another ask can start from within exec, so the outer dialog is saved and put back
    // afterwards: the pointer names the innermost question.
    const QPointer<QDialog> outer = asked();
    asked() = dialog;
    const int result = dialog->exec();
    asked() = outer;
    delete dialog;
    return choiceFor(content, result);
}

QDialog* openDialog() { return asked(); }

void dismissOpen() {
    // This makes exec in ask return 0, hence cancel; ask itself then deletes the dialog.
    if (QDialog* dialog = asked()) dialog->done(0);
}

} // namespace tessaline::StopDialogWindow
