/*
 * Builds a window-modal question and turns its answer into an accepted or rejected result. The
 * caller sets the texts, adds buttons and names the default and the escape button among them. A
 * pressed button goes through pressed(), which records it, announces it and closes the dialog;
 * Escape clicks the escape button and so takes the same path. Closing the window records the
 * escape button without announcing it. The remembered buttons are held by QPointer, so one that is
 * deleted reads as null.
 */
#include "views/kit/confirmation_dialog.h"

#include "core/isolated_text.h"

#include "views/kit/accessibility.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/text_block.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// The style's own warning sign, as the platform's message boxes show it.
class WarningSign : public QWidget {
public:
    explicit WarningSign(QWidget* parent) : QWidget(parent) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).paint(&painter, rect());
    }
};

} // namespace

ConfirmationDialog::ConfirmationDialog(QWidget* parent) : QDialog(parent) {
    installKitAccessibility();
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    // The window follows the layout's size hint and cannot be resized by hand, so it grows and
    // shrinks as the icon or the message is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(16);
    auto* top = new QHBoxLayout();
    top->setSpacing(16);
    icon_ = new WarningSign(this);
    icon_->hide();
    top->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    questionBlock_ = new TextBlock(QString(), this);
    questionBlock_->setTextFont(kitFont(13, QFont::Bold));
    questionBlock_->setObjectName(QStringLiteral("confirmationQuestion"));
    messageBlock_ = new TextBlock(QString(), this);
    messageBlock_->setTextFont(kitFont(12));
    messageBlock_->setObjectName(QStringLiteral("confirmationMessage"));
    for (TextBlock* block : {questionBlock_, messageBlock_}) {
        // As the window takes its size from the layout, this keeps both texts from being set
        // narrower than 300 pixels.
        block->setMinimumWidth(300);
        texts->addWidget(block);
    }
    top->addLayout(texts, 1);
    layout->addLayout(top);
    box_ = new QDialogButtonBox(this);
    layout->addWidget(box_);
    connect(box_, &QDialogButtonBox::clicked, this, &ConfirmationDialog::pressed);
}

void ConfirmationDialog::setTexts(const QString& question, const QString& message) {
    question_ = question;
    message_ = message;
    // The question may hold outside text of any length: read (and titled) by
    // its first characters.
    setWindowTitleOf(this, readingName(question));
    questionBlock_->setText(question);
    messageBlock_->setText(message);
    messageBlock_->setVisible(!message.isEmpty());
    // Read as an alert: its question, then its message.
    setAccessibleNameOf(this, readingName(question));
    setAccessibleDescriptionOf(this, message);
}

void ConfirmationDialog::setIcon(Icon icon) { icon_->setVisible(icon == Icon::warning); }

// The box owns the button; the returned pointer is what setDefaultButton and setEscapeButton
// expect.
QPushButton* ConfirmationDialog::addButton(const QString& text, QDialogButtonBox::ButtonRole role) {
    QPushButton* button = box_->addButton(text, role);
    setAccessibleNameOf(button, text);
    return button;
}

QList<QAbstractButton*> ConfirmationDialog::buttons() const { return box_->buttons(); }

// The old default is cleared first so that two buttons are not marked at once. Null leaves the
// dialog without a remembered default, and showEvent then moves no focus.
void ConfirmationDialog::setDefaultButton(QPushButton* button) {
    if (default_) default_->setDefault(false);
    default_ = button;
    if (!button) return;
    button->setDefault(true);
    button->setFocus();
}

void ConfirmationDialog::setEscapeButton(QAbstractButton* button) { escape_ = button; }

void ConfirmationDialog::pressed(QAbstractButton* button) {
    // Recorded before the signal so that a slot can already ask clickedButton(). The dialog must
    // outlive the slots, because the role is read and done() called after them.
    clicked_ = button;
    emit buttonClicked(button);
    const QDialogButtonBox::ButtonRole role = box_->buttonRole(button);
    // The role alone decides the result: a destructive button counts as consent and gives
    // Accepted, while a reject, no or help role gives Rejected and closes the dialog as well.
    const bool yes = role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole ||
                     role == QDialogButtonBox::DestructiveRole || role == QDialogButtonBox::ApplyRole;
    done(yes ? QDialog::Accepted : QDialog::Rejected);
}

// Both keys are accepted here and kept from QDialog, whose own handling of Escape would reject the
// dialog without recording a button.
void ConfirmationDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        // Escape presses the escape button; without one it does nothing.
        if (escape_) escape_->click();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // What the dialog says, as plain text.
        QString copied = plainForReading(question_);
        // A blank line separates the two texts; without a message the question is copied alone.
        // The message makes a round trip through UTF-8 because withoutDirectionControls works on
        // std::string.
        if (!message_.isEmpty())
            copied += QStringLiteral("\n\n") +
                      QString::fromStdString(withoutDirectionControls(outsideLines(message_).toStdString()));
        QApplication::clipboard()->setText(copied);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ConfirmationDialog::closeEvent(QCloseEvent* event) {
    // A window closed by its frame is answered as with the escape button;
    // without one, the question stays.
    if (!escape_) {
        event->ignore();
        return;
    }
    // A button already recorded by pressed() is kept. The base class then rejects the dialog,
    // whatever role the escape button has.
    if (!clicked_) clicked_ = escape_;
    QDialog::closeEvent(event);
}

void ConfirmationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (default_) default_->setFocus();
}

} // namespace tessaline
