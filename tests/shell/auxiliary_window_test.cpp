/*
 * Drives the auxiliary windows and the stop dialog as real Qt widgets and reads back their titles,
 * sizes and places. Windows are looked up by identifier in a registry shared by the whole process:
 * the first show builds a window from a content function, later ones bring the same window
 * forward, close hides it and discardAll forgets it. Tests therefore close or discard what they
 * opened. The dialog is made from a content value, and its result code is turned back into a
 * choice through that same content.
 */
#include "shell/auxiliary_window.h"
#include "shell/stop_dialog_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using AuxiliaryWindow::Identifier;

// The folder is made first because saving a picture does not create one. The result of the save is
// not checked, so a picture that cannot be written fails no test.
void savePicture(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(TESSA_SHELL_PICTURES_DIR));
    widget.grab().save(QStringLiteral(TESSA_SHELL_PICTURES_DIR "/") + name + QStringLiteral(".png"));
}

TEST(AuxiliaryWindow, IdentifiersHaveTheirRawValuesInOrder) {
    const std::pair<Identifier, const char*> table[] = {{Identifier::onboarding, "onboarding"},
                                                        {Identifier::updatePending, "updatePending"},
                                                        {Identifier::mrDetail, "mrDetail"},
                                                        {Identifier::menuDebug, "menuDebug"},
                                                        {Identifier::settingsDebug, "settingsDebug"}};
    for (const auto& [identifier, raw] : table) {
        EXPECT_EQ(AuxiliaryWindow::rawValue(identifier), raw);
        EXPECT_EQ(AuxiliaryWindow::fromRaw(raw), identifier);
    }
    // The text must match exactly, case included: MrDetail is not mrDetail. Unknown or empty text
    // gives no identifier rather than a default one.
    EXPECT_EQ(AuxiliaryWindow::fromRaw("MrDetail"), std::nullopt);
    EXPECT_EQ(AuxiliaryWindow::fromRaw(""), std::nullopt);
}

// The registry lives for the whole process, so the detail window's life is
// followed in one test, from before it was first shown.
TEST(AuxiliaryWindow, DetailWindowIsMadeOnceAndKept) {
    EXPECT_FALSE(AuxiliaryWindow::isOpen(Identifier::mrDetail)) << "never shown";
    AuxiliaryWindow::retitle(Identifier::mrDetail, "x"); // nothing to retitle
    AuxiliaryWindow::close(Identifier::mrDetail);        // nothing to close
    EXPECT_EQ(AuxiliaryWindow::window(Identifier::mrDetail), nullptr);

    int made = 0;
    // Counting the calls shows whether a later show builds the content again or reuses what the
    // window already holds.
    auto content = [&made] {
        ++made;
        auto* label = new QLabel(QStringLiteral("detail"));
        label->setObjectName(QStringLiteral("detailContent"));
        return label;
    };
    AuxiliaryWindow::show(Identifier::mrDetail, "app!42 Oprava", AuxiliaryWindow::detailResizing, false, content);
    QWidget* window = AuxiliaryWindow::window(Identifier::mrDetail);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(AuxiliaryWindow::isOpen(Identifier::mrDetail));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("app!42 Oprava"));
    EXPECT_EQ(window->size(), QSize(600, 760));
    EXPECT_EQ(window->minimumSize(), QSize(480, 420));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating)) << "not activated when not asked";

    // The user resizes and moves it, closes it, and it is opened again.
    window->resize(700, 500);
    // Moving it off its centred place makes a second centring visible; without the offset the
    // geometry check below could pass by chance.
    window->move(window->pos() + QPoint(37, 11));
    const QRect given = window->geometry();
    AuxiliaryWindow::close(Identifier::mrDetail);
    EXPECT_FALSE(AuxiliaryWindow::isOpen(Identifier::mrDetail));
    EXPECT_EQ(AuxiliaryWindow::window(Identifier::mrDetail), window) << "closing keeps the window";

    // For a window that already exists the new title, sizes and content are ignored, but the
    // request to activate is still followed.
    AuxiliaryWindow::show(Identifier::mrDetail, "other title", AuxiliaryWindow::detailResizing, true, content);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(AuxiliaryWindow::window(Identifier::mrDetail), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("app!42 Oprava")) << "brought forward unchanged";
    EXPECT_EQ(window->size(), given.size()) << "keeps the size the user gave it";
    EXPECT_EQ(window->geometry(), given) << "not centred again";
    EXPECT_FALSE(window->testAttribute(Qt::WA_ShowWithoutActivating));

    AuxiliaryWindow::retitle(Identifier::mrDetail, "app!43");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("app!43"));
    // A title from the forge is read plain, on one line: no control
    // character, no direction control, no line break.
    AuxiliaryWindow::retitle(Identifier::mrDetail,
                             "\u2068app\u2069!43 \u202ElOprava\n\u2067dvě\r\nři\xC2\x85\a\x1B[0m");
    // Direction controls vanish without leaving a gap, so the number still joins its project as
    // app!43. A run of breaks or controls becomes one space: \r\n gives one before ři, and the
    // bytes C2 85 (U+0085), the bell and the escape together give one before [0m.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("app!43 lOprava dvě ři [0m"));

    window->showMinimized();
    EXPECT_TRUE(AuxiliaryWindow::isOpen(Identifier::mrDetail)) << "minimised counts as open";
    // The empty title and missing sizes do no harm here, since the window exists and is only
    // restored.
    AuxiliaryWindow::show(Identifier::mrDetail, "", std::nullopt, true, content);
    EXPECT_FALSE(window->isMinimized()) << "brought back from the dock";
    AuxiliaryWindow::close(Identifier::mrDetail);
}

TEST(AuxiliaryWindow, WindowWithoutResizingFollowsItsContent) {
    AuxiliaryWindow::show(Identifier::updatePending, AuxiliaryWindow::updatePendingTitle, std::nullopt, false, [] {
        auto* content = new QWidget;
        content->setFixedSize(320, 140);
        return content;
    });
    QWidget* window = AuxiliaryWindow::window(Identifier::updatePending);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessaline: aktualizace"));
    EXPECT_EQ(window->size(), QSize(320, 140));
    // Equal minimum and maximum sizes are how Qt marks a window the user cannot resize; both come
    // from the content's 320 by 140.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
    AuxiliaryWindow::close(Identifier::updatePending);
    EXPECT_FALSE(AuxiliaryWindow::isOpen(Identifier::updatePending));
}

// Content that grows after its window is shown, as the onboarding checklist
// does when the checks come in.
class Growing : public QWidget {
public:
    // Changing the hint alone is not enough: updateGeometry tells the layout around this widget to
    // ask for it again, and the window can then grow.
    void want(int height) {
        height_ = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {620, height_}; }
    // The same as the hint, so a layout does not squeeze the content below the height it wants.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int height_ = 250;
};

// Layout requests travel as posted events, and handling one can post another, from content to
// window to placement. Several rounds let such a chain run out.
void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Without a screen this is a null rectangle, which contains nothing, so a check against it fails
// instead of following a null pointer.
QRect availableArea(const QWidget& window) {
    return window.screen() ? window.screen()->availableGeometry() : QRect();
}

TEST(AuxiliaryWindow, AWindowThatFollowsItsContentIsPlacedForTheSizeItComesTo) {
    Growing* content = nullptr;
    AuxiliaryWindow::show(Identifier::onboarding, AuxiliaryWindow::onboardingTitle, std::nullopt, true, [&content] {
        content = new Growing;
        return content;
    });
    QWidget* window = AuxiliaryWindow::window(Identifier::onboarding);
    ASSERT_NE(window, nullptr);
    settle();
    // The heights used here rest on this screen size. Leaving the frame aside, a window 250 high
    // centred on 1080 starts at 415; grown to 719 from there it would end at 1134, below the edge.
    // It has to be placed again after growing.
    ASSERT_EQ(availableArea(*window), QRect(0, 0, 1920, 1080));
    content->want(719);
    settle();
    EXPECT_EQ(window->height(), 719);
    EXPECT_TRUE(availableArea(*window).contains(window->frameGeometry())) << "wholly on the screen";
    EXPECT_NEAR(window->frameGeometry().center().y(), availableArea(*window).center().y(), 1)
        << "centred once it has its size, not while it was small";
    // The registry outlives the test, so the window is dropped here together with its content.
    AuxiliaryWindow::discardAll();
}

TEST(AuxiliaryWindow, AWindowTallerThanTheScreenIsMadeToFitIt) {
    AuxiliaryWindow::show(Identifier::settingsDebug, AuxiliaryWindow::settingsDebugTitle,
                          AuxiliaryWindow::Resizing{680, 1400, 640, 1200}, false, [] { return new QWidget; });
    QWidget* window = AuxiliaryWindow::window(Identifier::settingsDebug);
    ASSERT_NE(window, nullptr);
    settle();
    EXPECT_TRUE(availableArea(*window).contains(window->frameGeometry()));
    // The minimum of 1200 is itself more than a 1080 high screen, and Qt keeps a window at or
    // above its minimum. Fitting the window therefore means lowering the minimum as well as the
    // height.
    EXPECT_LE(window->minimumHeight(), window->height());
    AuxiliaryWindow::discardAll();
}

TEST(StopDialogWindow, ShowsTheQuestionWithItsThreeAnswers) {
    const auto content =
        StopDialog::content(true, {"app!12 <b>Oprava</b>", "app!15"}, {"app!15"});
    std::unique_ptr<QDialog> dialog(StopDialogWindow::make(content));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->windowTitle(), QString::fromStdString(content.title));
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("stopDialogText"));
    ASSERT_NE(text, nullptr);
    // The first name carries tags on purpose. A QLabel left to guess the format could take them
    // for markup and hide them; plain text shows them as written.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), QString::fromStdString(content.text));
    for (int index = 0; index < 3; ++index) {
        // The number in the object name is the button's index in content.buttons, so this also
        // checks the order of the answers.
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("stopDialogButton%1").arg(index));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromStdString(content.buttons[std::size_t(index)].title));
        EXPECT_EQ(button->accessibleName(), button->text());
    }
    savePicture(*dialog, QStringLiteral("stop_dialog_quit"));

    // Each button answers its choice; Escape and closing answer cancel.
    for (int index = 0; index < 3; ++index) {
        // A click ends the dialog and fixes its result, so each answer needs a dialog of its own.
        std::unique_ptr<QDialog> asked(StopDialogWindow::make(content));
        asked->show();
        asked->findChild<QPushButton*>(QStringLiteral("stopDialogButton%1").arg(index))->click();
        EXPECT_EQ(StopDialogWindow::choiceFor(content, asked->result()), content.buttons[std::size_t(index)].choice);
    }
    std::unique_ptr<QDialog> escaped(StopDialogWindow::make(content));
    escaped->show();
    QTest::keyClick(escaped.get(), Qt::Key_Escape);
    EXPECT_EQ(StopDialogWindow::choiceFor(content, escaped->result()), StopDialog::Choice::cancel);
    // 0 is QDialog's Rejected, the result of Escape or closing. A code that belongs to no button,
    // such as 7, also means cancel, so no unexpected result can stop work.
    EXPECT_EQ(StopDialogWindow::choiceFor(content, 0), StopDialog::Choice::cancel);
    EXPECT_EQ(StopDialogWindow::choiceFor(content, 7), StopDialog::Choice::cancel);
    EXPECT_EQ(StopDialogWindow::choiceFor(content, 1), StopDialog::Choice::finishFirst);
    EXPECT_EQ(StopDialogWindow::choiceFor(content, 2), StopDialog::Choice::stopNow);
}

} // namespace
} // namespace tessaline
