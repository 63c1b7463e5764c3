#include "views/kit/confirmation_dialog.h"
#include "views/kit/text_block.h"
#include "views_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace tessaline {
namespace {

using testing::markupOrLinkTexts;
using testing::namesNotPlain;
using testing::savePicture;

const QString hostile = QStringLiteral("<b>x</b><a href=\"https://e\">y</a>");
const QString question = QStringLiteral("Odebrat účet \u2068") + hostile + QStringLiteral("\u2069?");
const QString message = QStringLiteral("Účet čte 1 projekt: \u2068group/") + hostile +
                        QStringLiteral("\u2069.\n\nOdebráním účtu se z hlídaných odeberou i ony.");

// The removal question over a shown window, with its two buttons: the
// destructive one, and "Zrušit" as the default and escape button.
struct Asked {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ConfirmationDialog* dialog = nullptr;
    QPushButton* confirm = nullptr;
    QPushButton* cancel = nullptr;

    Asked() {
        window->resize(640, 480);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        dialog = new ConfirmationDialog(window.get());
        dialog->setIcon(ConfirmationDialog::Icon::warning);
        dialog->setTexts(question, message);
        confirm = dialog->addButton(QStringLiteral("Odebrat i s projekty"), QDialogButtonBox::DestructiveRole);
        cancel = dialog->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
        dialog->setDefaultButton(cancel);
        dialog->setEscapeButton(cancel);
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QApplication::setActiveWindow(dialog);
    }
};

// Outside text in the question and the message is shown as written: no
// widget of the dialog takes it for markup or follows a link in it, and
// assistive technologies read an alert named by the question and described
// by the message, both plain.
TEST(ConfirmationDialog, OutsideTextIsShownAsWrittenAndReadAsAnAlert) {
    Asked asked;
    ConfirmationDialog& dialog = *asked.dialog;
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Odebrat účet ") + hostile + QStringLiteral("?"));
    EXPECT_EQ(dialog.text(), question);
    EXPECT_EQ(dialog.informativeText(), message);
    EXPECT_EQ(dialog.questionBlock()->shownText(), question);
    EXPECT_EQ(dialog.messageBlock()->shownText(), message);
    const QStringList marked = markupOrLinkTexts(&dialog);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(u'\n').toStdString();
    // The question's line shows the markup's characters, not bold text.
    EXPECT_EQ(dialog.questionBlock()->visibleLines(2000), QStringList{question});

    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&dialog);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("Odebrat účet ") + hostile + QStringLiteral("?"));
    EXPECT_EQ(alert->text(QAccessible::Description),
              QStringLiteral("Účet čte 1 projekt: group/") + hostile +
                  QStringLiteral(".  Odebráním účtu se z hlídaných odeberou i ony."));
    const QStringList notPlain = namesNotPlain(&dialog);
    EXPECT_TRUE(notPlain.isEmpty()) << notPlain.join(u'\n').toStdString();
    EXPECT_EQ(asked.confirm->accessibleName(), QStringLiteral("Odebrat i s projekty"));
    EXPECT_EQ(asked.cancel->accessibleName(), QStringLiteral("Zrušit"));

    // Ctrl+C copies what it says.
    QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Odebrat účet ") + hostile + QStringLiteral("?\n\nÚčet čte 1 projekt: group/") + hostile +
                  QStringLiteral(".\n\nOdebráním účtu se z hlídaných odeberou i ony."));
    savePicture(dialog.grab().toImage(), QStringLiteral("confirmation-dialog"));
    dialog.reject();
}

// A question naming something of any length (an account's 5 000-character
// title) is shown whole, but the window's title and the alert's name, read
// at every focus, hold its first 200 characters and "…".
TEST(ConfirmationDialog, AQuestionOfAnyLengthIsReadAndTitledCapped) {
    const QString title(5000, u'x');
    ConfirmationDialog dialog;
    dialog.setTexts(QStringLiteral("Odebrat účet \u2068") + title + QStringLiteral("\u2069?"), message);
    const QString capped = QStringLiteral("Odebrat účet ") + QString(200 - 13, u'x') + QChar(0x2026);
    EXPECT_EQ(dialog.windowTitle(), capped);
    EXPECT_EQ(dialog.accessibleName(), capped);
    EXPECT_EQ(dialog.questionBlock()->shownText().size(), 13 + 1 + 5000 + 1 + 1) << "shown whole";
}

// The keyboard answers as in the platform's message boxes: Return presses
// the default button, or the button that Tab moved to; Escape and closing
// the window answer with the escape button (closing presses nothing).
TEST(ConfirmationDialog, KeyboardAndClosingAnswerAsAMessageBoxDoes) {
    enum class Answer { returnKey, tabThenReturn, escape, close };
    const struct {
        const char* what;
        Answer answer;
        bool confirmed;
        int pressed;
    } cases[] = {
        {"Return", Answer::returnKey, false, 1},
        {"Tab, then Return", Answer::tabThenReturn, true, 1},
        {"Escape", Answer::escape, false, 1},
        {"closed", Answer::close, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Asked asked;
        ConfirmationDialog& dialog = *asked.dialog;
        QSignalSpy pressed(&dialog, &ConfirmationDialog::buttonClicked);
        QSignalSpy finished(&dialog, &QDialog::finished);
        EXPECT_EQ(QApplication::focusWidget(), asked.cancel) << "the default button has the focus";
        switch (c.answer) {
        case Answer::returnKey: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        case Answer::tabThenReturn:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), asked.confirm);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Answer::escape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        case Answer::close: dialog.close(); break;
        }
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(pressed.count(), c.pressed);
        EXPECT_EQ(dialog.clickedButton(), c.confirmed ? static_cast<QAbstractButton*>(asked.confirm) : asked.cancel);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
} // namespace tessaline
