/*
 * Checks the interactive controls of the kit: buttons, segmented tabs, text and search fields, and
 * the settings rows built around them. Sizes are read from the widgets, colours from rendered
 * pixels, and behaviour by sending mouse and key events and watching the signals that follow. Tabs
 * and picker rows are driven by the value of a choice, not by its position, and a change has to
 * show both in the selection and in the signal. The focus tests need a window that is really
 * active before keys are sent.
 */
#include "views/kit/cards.h"
#include "views/kit/control_size.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"
#include "views_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::distance;
using testing::over;
using testing::render;

// A button becomes small in two ways: through the control size of its parent, where small and mini
// count alike, or through the constructor's own flag, which needs no container.
TEST(ThemeButton, SizesFollowTheStyleAndTheControlSize) {
    ThemeButton regular(QStringLiteral("Uložit"), ThemeButton::Kind::primary);
    EXPECT_FALSE(regular.isSmall());
    EXPECT_EQ(regular.faceRect().height(), 26);
    EXPECT_DOUBLE_EQ(kitFontPixels(ThemeButton::faceFont(false)), 12.5);
    EXPECT_DOUBLE_EQ(kitFontPixels(ThemeButton::faceFont(true)), 11.5);
    const double textWidth = QFontMetricsF(ThemeButton::faceFont(false)).horizontalAdvance(QStringLiteral("Uložit"));
    // The hint is the text's width plus 24, rounded up so that the title is not cut: a text 40.3
    // wide would give 65.
    EXPECT_EQ(regular.sizeHint().width(), int(std::ceil(textWidth + 24)));

    QWidget smallContainer;
    setControlSize(&smallContainer, ControlSize::small);
    auto* inSmall = new ThemeButton(QStringLiteral("Zrušit"), ThemeButton::Kind::secondary, false, false, &smallContainer);
    EXPECT_TRUE(inSmall->isSmall());
    EXPECT_EQ(inSmall->faceRect().height(), 22);
    QWidget miniContainer;
    setControlSize(&miniContainer, ControlSize::mini);
    EXPECT_TRUE((new ThemeButton(QStringLiteral("A"), ThemeButton::Kind::secondary, false, false, &miniContainer))->isSmall());
    ThemeButton forced(QStringLiteral("Malé"), ThemeButton::Kind::secondary, true);
    EXPECT_TRUE(forced.isSmall());
    ThemeButton full(QStringLiteral("Celá šířka"), ThemeButton::Kind::primary, false, true);
    EXPECT_EQ(full.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(ThemeButton, PressedVeilAndDisabledDimming) {
    ThemeButton button(QStringLiteral("OK"), ThemeButton::Kind::primary);
    const QColor fill = Theme::button().resolve(Appearance::light);
    // The image is 27 high because the regular face takes 26 and one more row lies below it for
    // the lip.
    const QImage normal = render(button, Appearance::light, QSize(80, 27));
    // The point is halfway down and close to the left edge, clear of the short title, so it shows
    // the fill alone.
    EXPECT_LE(distance(normal.pixelColor(6, 13), fill), 2);
    button.setDown(true);
    const QImage pressed = render(button, Appearance::light, QSize(80, 27));
    // Pressing lays black with alpha 31 of 255, about 12 percent, over the fill, so a channel of
    // 200 would drop to about 176.
    EXPECT_LE(distance(pressed.pixelColor(6, 13), over(QColor(0, 0, 0, 31), fill)), 2);
    button.setDown(false);
    button.setEnabled(false);
    const QImage disabled = render(button, Appearance::light, QSize(80, 27));
    QColor dimmed = fill;
    dimmed.setAlphaF(0.45f);
    // A disabled button is painted at 45 percent opacity, so over white a fill channel of 0 would
    // come out at about 140.
    EXPECT_LE(distance(disabled.pixelColor(6, 13), over(dimmed, Qt::white)), 2);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // The button is shown so that the click goes to a real visible widget; what stops it must be
    // the disabled state.
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
}

TEST(ThemeButton, SecondaryHasBorderAndLip) {
    ThemeButton button(QStringLiteral("Další"), ThemeButton::Kind::secondary);
    const QImage image = render(button, Appearance::light, QSize(80, 27));
    EXPECT_LT(image.pixelColor(40, 0).red(), 240);   // the strong hairline
    // Row 26 is the first one below the 26-high face, so anything darker than white there belongs
    // to the lip.
    EXPECT_LT(image.pixelColor(40, 26).red(), 255);  // the lip under the face
}

TEST(SegmentedTabs, EachSegmentIsATabThatSaysItsCountAndFailure) {
    using Segment = SegmentedTabs::Segment;
    // The spoken text joins title, count and failure with commas, leaving out what does not apply.
    // A count of 0 is still spoken; a missing count is not.
    EXPECT_EQ(SegmentedTabs::accessibleText(Segment{1, QStringLiteral("Přehled"), std::nullopt, false}),
              QStringLiteral("Přehled"));
    EXPECT_EQ(SegmentedTabs::accessibleText(Segment{2, QStringLiteral("Fronta"), 0, false}),
              QStringLiteral("Fronta, 0"));
    EXPECT_EQ(SegmentedTabs::accessibleText(Segment{3, QStringLiteral("Běhy"), 12, true}),
              QStringLiteral("Běhy, 12, něco selhalo"));

    // The last argument is the value of the selected tab, not its index: 2 selects the segment at
    // index 1, as the checks on child(1) expect.
    SegmentedTabs tabs({{1, QStringLiteral("Přehled"), std::nullopt, false},
                        {2, QStringLiteral("Fronta"), 3, false},
                        {3, QStringLiteral("Běhy"), std::nullopt, true}},
                       2);
    tabs.resize(300, 28);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);
    ASSERT_EQ(bar->childCount(), 3);
    QAccessibleInterface* failed = bar->child(2);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->role(), QAccessible::PageTab);
    EXPECT_EQ(failed->text(QAccessible::Name), QStringLiteral("Běhy, něco selhalo"));
    EXPECT_EQ(bar->indexOfChild(failed), 2);
    EXPECT_TRUE(bar->child(1)->state().selected);
    EXPECT_FALSE(failed->state().selected);
    // The interfaces fetched before the change are asked again, so their state has to be worked
    // out at the time of asking and not stored.
    tabs.setSelection(3);
    EXPECT_TRUE(failed->state().selected);
    EXPECT_FALSE(bar->child(1)->state().selected);
    // One past the last segment gives null, not the last tab again.
    EXPECT_EQ(bar->child(3), nullptr);
}

TEST(SegmentedTabs, CountsDotsAndSelection) {
    using Segment = SegmentedTabs::Segment;
    // Zero is a count and is written, while a missing count gives no text. Large counts are
    // written in full, and the failure flag does not alter the text.
    EXPECT_EQ(SegmentedTabs::countText(Segment{1, QStringLiteral("Fronta"), 0, false}), QStringLiteral("0"));
    EXPECT_EQ(SegmentedTabs::countText(Segment{1, QStringLiteral("Fronta"), std::nullopt, false}), QString());
    EXPECT_EQ(SegmentedTabs::countText(Segment{1, QStringLiteral("Běhy"), 1234, true}), QStringLiteral("1234"));

    SegmentedTabs tabs({{1, QStringLiteral("Přehled"), std::nullopt, false},
                        {2, QStringLiteral("Fronta"), 3, false},
                        {3, QStringLiteral("Běhy"), std::nullopt, true}},
                       1);
    EXPECT_EQ(tabs.sizeHint().height(), 28);
    tabs.resize(300, 28);
    // Of the 300 in width, 8 goes to margins and gaps, and the remaining 292 is shared equally,
    // about 97.33 for each of the three segments. The height is 28 less 2 above and 2 below.
    EXPECT_EQ(tabs.segmentRect(0), QRectF(2, 2, (300 - 4 - 4) / 3.0, 24));
    QVariant chosen;
    QObject::connect(&tabs, &SegmentedTabs::selectionChanged, [&](const QVariant& tab) { chosen = tab; });
    // The click lands on the segment at index 2, whose value is 3, so both the selection and the
    // signal must carry 3.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.segmentRect(2).center().toPoint());
    EXPECT_EQ(tabs.selection(), QVariant(3));
    EXPECT_EQ(chosen, QVariant(3));

    const QImage image = render(tabs, Appearance::light, QSize(300, 28));
    const QRectF selected = tabs.segmentRect(2);
    // Three pixels in from the segment's left edge lies before the title, so the sample shows the
    // raised ground and not a letter.
    EXPECT_EQ(image.pixelColor(int(selected.left()) + 3, 14), QColor(Qt::white)); // the raised segment
    // The failure dot in bad, right of the title.
    bool dotSeen = false;
    // Only the right half of the segment is searched, along its middle row, so a dot painted
    // before the title would not be found. The wider tolerance of 20 allows for the dot's smoothed
    // edge.
    for (int x = int(selected.center().x()); x < int(selected.right()); ++x)
        dotSeen |= distance(image.pixelColor(x, 14), Theme::bad().resolve(Appearance::light)) < 20;
    EXPECT_TRUE(dotSeen);
}

TEST(ThemeTextField, PlaceholderSecureAndSize) {
    ThemeTextField named(QStringLiteral("Host"));
    EXPECT_EQ(named.editor()->placeholderText(), QStringLiteral("Host"));
    // A separate prompt takes the place of the title as the placeholder; without one the title
    // itself is shown.
    ThemeTextField prompted(QStringLiteral("Host"), QStringLiteral("gitlab.com"));
    EXPECT_EQ(prompted.editor()->placeholderText(), QStringLiteral("gitlab.com"));
    EXPECT_EQ(prompted.height(), 26);

    ThemeTextField secret(QStringLiteral("Token"), std::nullopt, true);
    secret.setText(QStringLiteral("glpat-secret"));
    EXPECT_EQ(secret.editor()->echoMode(), QLineEdit::Password);
    // The masked text is checked as well as the mode, since displayText is what the editor puts on
    // the screen.
    EXPECT_NE(secret.editor()->displayText(), QStringLiteral("glpat-secret"));
    EXPECT_EQ(secret.editor()->contextMenuPolicy(), Qt::NoContextMenu);

    QWidget small;
    setControlSize(&small, ControlSize::small);
    auto* field = new ThemeTextField(QStringLiteral("Číslo MR"), std::nullopt, false, true, false, &small);
    // Polishing is done by hand because the widgets are never shown here, and the size and font
    // are read straight afterwards.
    small.ensurePolished();
    field->ensurePolished();
    EXPECT_EQ(field->height(), 22);
    EXPECT_DOUBLE_EQ(kitFontPixels(field->editor()->font()), 12);
}

TEST(SearchField, EscapeClearsThenLeavesAndTheReminderStandsInForClear) {
    // Declared before the window: closing the window moves the focus once more.
    QVector<bool> focusSeen;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* search = new SearchField(QStringLiteral("Hledat MR"));
    auto* other = new QLineEdit;
    layout->addWidget(search);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    // Another field takes the focus before the signal is connected, so the search field starts
    // without it and the list holds only the changes made below.
    other->setFocus();
    QObject::connect(search, &SearchField::focusChanged, [&](bool focused) { focusSeen.append(focused); });

    // isHidden tells whether the button itself was hidden, whatever its parents do. The clear
    // button and the shortcut reminder swap places: one shows while there is text, the other while
    // there is none.
    EXPECT_TRUE(search->clearButton()->isHidden());
    EXPECT_FALSE(search->shortcutReminder()->isHidden());
    EXPECT_EQ(search->searchButton()->accessibleName(), QStringLiteral("Hledat"));
    EXPECT_EQ(search->clearButton()->accessibleName(), QStringLiteral("Vymazat hledání"));
    EXPECT_TRUE(search->clearButton()->toolTip().contains(QStringLiteral("Vymazat hledání (Esc)")));

    // The keys go to the window and not to the field, so it is the Ctrl+F shortcut that has to
    // bring the focus over.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->editor()->hasFocus());
    QTest::keyClicks(search->editor(), QStringLiteral("fix"));
    EXPECT_EQ(search->text(), QStringLiteral("fix"));
    EXPECT_FALSE(search->clearButton()->isHidden());
    EXPECT_TRUE(search->shortcutReminder()->isHidden());

    // Escape works in two steps: with text in the field it clears it and keeps the focus, and only
    // on an empty field does it give the focus up.
    QTest::keyClick(search->editor(), Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(search->editor()->hasFocus());
    QTest::keyClick(search->editor(), Qt::Key_Escape);
    EXPECT_FALSE(search->editor()->hasFocus());
    // Exactly one gain, from the shortcut, and one loss, from the second Escape; the first Escape
    // must not report anything.
    EXPECT_EQ(focusSeen, (QVector<bool>{true, false}));
    search->setFocused(true);
    EXPECT_TRUE(search->isFocused());

    search->setText(QStringLiteral("abc"));
    search->clearButton()->click();
    EXPECT_EQ(search->text(), QString());
}

TEST(Rows, SwitchColumnAccessoryAndWrappingTitle) {
    auto* accessory = new QWidget;
    LabeledCardRow withColumn(QStringLiteral("Spouštět při přihlášení"), true, new QWidget, accessory);
    ASSERT_NE(withColumn.switchColumnWidget(), nullptr);
    EXPECT_EQ(withColumn.switchColumnWidget()->width(), int(Theme::switchColumn()));
    auto* hiddenAccessory = new QWidget;
    // Without the switch column the row has no place for the accessory, which therefore stays
    // invisible even once the row is shown.
    LabeledCardRow without(QStringLiteral("Model"), false, new QWidget, hiddenAccessory);
    EXPECT_EQ(without.switchColumnWidget(), nullptr);
    without.show();
    EXPECT_FALSE(hiddenAccessory->isVisible());

    auto* control = new QWidget;
    control->setFixedSize(60, 20);
    LabeledRow row(QString(QStringLiteral("Velmi dlouhý název volby, který se zalomí ")).repeated(3), 28, control);
    // heightForWidth answers -1 when the height does not depend on the width, and 80 then stands
    // in for it.
    row.resize(260, row.heightForWidth(260) > 0 ? row.heightForWidth(260) : 80);
    row.show();
    // Places the children at once, so that the geometry read below is that of the 260-wide row.
    row.layout()->activate();
    EXPECT_GT(row.titleBlock()->visibleLines(row.titleBlock()->width()).size(), 1);
    // QRect::right() is left plus width minus 1, so 259 means that the control ends flush with the
    // right edge of the 260-wide row.
    EXPECT_EQ(control->geometry().right(), 259);
    EXPECT_DOUBLE_EQ(kitFontPixels(row.titleBlock()->font()), 13);
}

// Each option pairs a label with the value that selection and signal carry. The last argument
// picks the form: true builds segmented tabs, false a menu without any.
TEST(PickerRow, SegmentedAndMenuChoices) {
    const QVector<PickerRow::Option> options{{QStringLiteral("Všechny"), QStringLiteral("all")},
                                             {QStringLiteral("Jen moje"), QStringLiteral("mine")}};
    PickerRow segmented(QStringLiteral("Rozsah"), options, QStringLiteral("all"), true);
    auto* tabs = segmented.findChild<SegmentedTabs*>();
    ASSERT_NE(tabs, nullptr);
    QVariant chosen;
    QObject::connect(&segmented, &PickerRow::selectionChanged, [&](const QVariant& v) { chosen = v; });
    // The inner tabs are changed and not the row, so the choice has to travel outwards: the row
    // takes over the value and reports it through its own signal.
    tabs->setSelection(QStringLiteral("mine"));
    EXPECT_EQ(segmented.selection(), QVariant(QStringLiteral("mine")));
    EXPECT_EQ(chosen, QVariant(QStringLiteral("mine")));
    PickerRow menu(QStringLiteral("Rozsah"), options, QStringLiteral("mine"), false);
    EXPECT_EQ(menu.findChild<SegmentedTabs*>(), nullptr);
    EXPECT_EQ(menu.selection(), QVariant(QStringLiteral("mine")));
}

} // namespace
} // namespace tessaline
