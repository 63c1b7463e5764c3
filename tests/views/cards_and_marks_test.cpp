/*
 * Checks the small building blocks of the views: cards and rows, marks, chips, tooltips and inline
 * Markdown. Appearance is mostly tested by rendering a widget into an image for a given appearance
 * and sampling single pixels, with a colour distance where blending or rounding may shift a value.
 * Other tests ask the widget for its font size, geometry or document instead. Control size is set
 * on a container and has to reach the widgets inside it, whether they are added afterwards or are
 * already there.
 */
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/fields.h"
#include "views/kit/chips.h"
#include "views/kit/control_size.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/marks.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views_test_support.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::distance;
using testing::over;
using testing::render;

TEST(SettingsCard, HeaderRowsAndLiftedSurface) {
    SettingsCard card(QStringLiteral("Obecné"), QStringLiteral("gearshape"));
    auto* row = new CardRow;
    row->contentLayout()->addWidget(new Caption(QStringLiteral("Řádek"), 13, Theme::ink()));
    card.contentLayout()->addWidget(row);
    // The ground passed in is slightly off white, so a white pixel can only be the card's raised
    // surface and a ground-coloured one would show that nothing was painted there.
    const QImage image = render(card, Appearance::light, QSize(300, card.sizeHint().height()), QColor(0xFB, 0xFB, 0xFA));
    EXPECT_EQ(card.title(), QStringLiteral("Obecné"));
    EXPECT_EQ(image.pixelColor(150, 30), QColor(Qt::white)); // raised ground
    EXPECT_NE(image.pixelColor(150, 0), QColor(Qt::white));  // the hairline border
    const int bottom = image.height() - 1;                   // the lip below the surface
    EXPECT_NE(image.pixelColor(150, bottom), QColor(0xFB, 0xFB, 0xFA));
    // The icon tile sits 16 in and 14 down (2 + 12), 26 square.
    auto* tile = card.findChild<IconTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->geometry().topLeft(), QPoint(16, 14));
}

TEST(CardRow, SeparatorAndMinimumHeight) {
    CardRow row;
    EXPECT_GE(row.sizeHint().height(), 28 + 12);
    const QImage image = render(row, Appearance::light, QSize(200, 40));
    // The separator colour may be translucent, so the expected value is that colour laid over
    // white, give or take 2 for rounding. The next pixel row is already plain white, which makes
    // the line one pixel high.
    EXPECT_LE(distance(image.pixelColor(100, 0), over(Theme::line().resolve(Appearance::light), Qt::white)), 2);
    EXPECT_EQ(image.pixelColor(100, 1), QColor(Qt::white));
}

// The row has no parent when it is made; adding it to the layout puts it inside the container, and
// the title has to take the small size from there. Mini does not shrink the title further: it
// stays at the regular 13, unlike small with 12.
TEST(LabeledRow, SmallControlSizeGivesTheSmallTitle) {
    QWidget container;
    setControlSize(&container, ControlSize::small);
    auto* layout = new QVBoxLayout(&container);
    auto* row = new LabeledRow(QStringLiteral("Model"), 22, nullptr);
    layout->addWidget(row);
    container.ensurePolished();
    row->ensurePolished();
    EXPECT_DOUBLE_EQ(kitFontPixels(row->titleBlock()->font()), 12);
    QWidget mini;
    setControlSize(&mini, ControlSize::mini);
    // Here the container is given as the parent in the constructor, the other way a row can come
    // to its control size. The parent also deletes the row.
    auto* miniRow = new LabeledRow(QStringLiteral("Model"), 22, nullptr, nullptr, &mini);
    miniRow->ensurePolished();
    EXPECT_DOUBLE_EQ(kitFontPixels(miniRow->titleBlock()->font()), 13);
}

TEST(ControlSize, SetAfterTheChildrenExistReachesFieldsAndRowTitles) {
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    auto* row = new LabeledRow(QStringLiteral("Model"), 22, nullptr);
    auto* field = new ThemeTextField(QStringLiteral("Číslo MR"));
    layout->addWidget(row);
    layout->addWidget(field);
    container.show();
    container.ensurePolished();
    row->ensurePolished();
    field->ensurePolished();
    // These starting values are asserted first: if the title were already 12 or the field already
    // small, the checks after the change would prove nothing.
    ASSERT_DOUBLE_EQ(kitFontPixels(row->titleBlock()->font()), 13);
    ASSERT_FALSE(field->isSmall());

    setControlSize(&container, ControlSize::small);
    EXPECT_DOUBLE_EQ(kitFontPixels(row->titleBlock()->font()), 12);
    EXPECT_TRUE(field->isSmall());
    EXPECT_DOUBLE_EQ(kitFontPixels(field->editor()->font()), 12);

    // Going back to regular must undo the small size, so the widgets have to follow each change
    // and not just the first one.
    setControlSize(&container, ControlSize::regular);
    EXPECT_DOUBLE_EQ(kitFontPixels(row->titleBlock()->font()), 13);
    EXPECT_FALSE(field->isSmall());
}

TEST(Marks, BrandMarkAndIconTile) {
    EXPECT_EQ(BrandMark::symbolName(), QStringLiteral("TessalineTemplate"));
    BrandMark mark(20);
    EXPECT_EQ(mark.sizeHint(), QSize(20, 20));
    const QImage markImage = render(mark, Appearance::dark, {}, Qt::black);
    bool brandSeen = false;
    // The test does not fix where in the mark the brand colour lies, so it searches all 20 by 20
    // pixels and is content with one close match.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y) brandSeen |= distance(markImage.pixelColor(x, y), Theme::brand().resolve(Appearance::dark)) < 8;
    EXPECT_TRUE(brandSeen);

    IconTile tile(QStringLiteral("gearshape"));
    const QImage image = render(tile, Appearance::light);
    EXPECT_EQ(image.size(), QSize(26, 26));
    // The two points lie near opposite corners of the 26-square tile, so a flat fill would give a
    // distance of 0 and fail.
    EXPECT_GT(distance(image.pixelColor(4, 4), image.pixelColor(22, 22)), 3); // the gradient
    // The message after the check names the symbol, as the loop would otherwise not tell which one
    // is missing.
    for (const char* symbol : {"chevron.down", "magnifyingglass", "xmark.circle.fill", "magnifyingglass.circle", "gearshape",
                               "person.crop.circle", "cpu", "bell", "key"})
        EXPECT_TRUE(hasSymbol(QString::fromUtf8(symbol))) << symbol;
}

TEST(ChipMenu, RegularChipWithChevronAndItsMenu) {
    ChipMenu menu(QStringLiteral("7 dní"), Tone::neutral);
    EXPECT_TRUE(menu.look().chevron);
    EXPECT_FALSE(menu.look().dot);
    EXPECT_EQ(menu.look().size, ChipSize::regular);
    menu.menu()->addAction(QStringLiteral("Dnes"));
    EXPECT_EQ(menu.menu()->actions().size(), 1);
}

TEST(PlainToolTip, EscapesMarkup) {
    const QString tip = plainToolTip(QStringLiteral("<img src=x><b>hi</b>"));
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    // The angle brackets must come out as entities, so that a tooltip reading rich text shows the
    // tags as characters. The check uses contains and not equality, which leaves room for markup
    // of the tip's own around the text.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=x&gt;&lt;b&gt;hi&lt;/b&gt;")));
    EXPECT_EQ(plainToolTip(QString()), QString());
}

TEST(InlineMarkdownText, FollowsTheAppearance) {
    InlineMarkdownText view(QStringLiteral("a `b` c"), 13, QFont::Normal, Theme::ink());
    // The appearance is handed in directly, so the outcome does not depend on the one the
    // application currently uses.
    view.rebuild(Appearance::dark);
    bool darkCode = false;
    // Walks the fragments of the first block. A fragment is a run of text with one format, so code
    // with its own background stands apart as "b", without the backticks, between "a " and " c".
    for (auto it = view.document()->begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == QStringLiteral("b"))
            darkCode = it.fragment().charFormat().background().color() == Theme::reviewCode().resolve(Appearance::dark);
    EXPECT_TRUE(darkCode);
    EXPECT_EQ(view.palette().color(QPalette::Text), Theme::ink().resolve(Appearance::dark));
}

} // namespace
} // namespace tessaline
