/*
 * Checks the kit's text elements, chips, dots and meter one at a time, by their reported state,
 * their measured sizes and the pixels they paint. Pure functions such as joinedForReading and
 * meterGeometry run through tables of inputs and expected results, while widgets are built on the
 * stack and laid out or rendered as needed. Painting tests compare single pixels with theme
 * colours resolved for the same appearance, using over for translucent colours and distance for a
 * tolerance. Expected text sizes mostly come from the metrics of the font in use, so they hold
 * across machines with different fonts.
 */
#include "core/labels_run_error.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/dots.h"
#include "views/kit/fonts.h"
#include "views/kit/meter_bar.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views_test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::distance;
using testing::over;
using testing::render;

// Shared by the tests which check that markup is shown as typed: if it were interpreted, the tags
// would vanish and the text would turn bold.
const QString markupTitle = QStringLiteral("<img src=x><b>hi</b>");

// The parts a control is read by, joined as sentences: plain, trimmed, one
// space where a control or a line break stood between spaces, with nothing
// left of a part that has nothing to read. A run's error comes as its label
// makes it: without a colon where its detail shows nothing.
TEST(JoinedForReading, LeavesNoStrayPunctuation) {
    // Builds the message the way a run reports it, so a blank detail still reaches
    // Labels::runError with the "pass1 failed: " prefix in front.
    const auto error = [](const std::string& detail) {
        return QString::fromStdString(Labels::runError("pass1 failed: " + detail));
    };
    // The rows cover invisible direction marks, blank details, parts made of punctuation alone and
    // an emoji, which counts as something to read. Parts are joined by a full stop unless they
    // already end in one: "a", an empty part and "b." give "a. b.". The last part gets no stop
    // added.
    const struct {
        QStringList parts;
        QString read;
    } cases[] = {
        {{"eva · 1 min", error("\u202E\u2066\n"), "Klik: detail MR"},
         "eva · 1 min. Průchod 1 selhal. Klik: detail MR"},
        {{"eva · 1 min", error(""), "Klik: detail MR"}, "eva · 1 min. Průchod 1 selhal. Klik: detail MR"},
        {{"eva · 1 min", error("   "), "Klik: detail MR"}, "eva · 1 min. Průchod 1 selhal. Klik: detail MR"},
        {{"eva · 1 min", error("\t"), "Klik: detail MR"}, "eva · 1 min. Průchod 1 selhal. Klik: detail MR"},
        {{"eva · 1 min", error("\n"), "Klik: detail MR"}, "eva · 1 min. Průchod 1 selhal. Klik: detail MR"},
        {{"eva · 1 min", error("exit  1"), "Klik: detail MR"},
         "eva · 1 min. Průchod 1 selhal: exit 1. Klik: detail MR"},
        {{"eva · 1 min", ".", "Klik…"}, "eva · 1 min. Klik…"},
        {{"·", "Klik"}, "Klik"},
        {{"  \u2068a\u2069  ", "", "b."}, "a. b."},
        {{"Oprava \u202E přihlášení", "a\n\n\tb \u2066 c", "Klik"}, "Oprava přihlášení. a b c. Klik"},
        {{"🚀", "Klik"}, "🚀. Klik"},
    };
    // The parts joined by a bar name the failing row in the output.
    for (const auto& c : cases) EXPECT_EQ(joinedForReading(c.parts), c.read) << c.parts.join('|').toStdString();
}

// Help of several lines (a reason, then what the control does) is heard as
// sentences, not run together; the tooltip keeps its lines.
TEST(PlainHelp, LinesAreHeardAsSentences) {
    QWidget widget;
    // One call feeds both readers: the line break becomes ". " in the accessible description,
    // while the tooltip keeps it.
    setPlainHelp(&widget, QStringLiteral("Stav agenta nejde zjistit: chmod 700 /run/x\nVypnout: bot nespustí nic"));
    EXPECT_EQ(widget.accessibleDescription().toStdString(),
              "Stav agenta nejde zjistit: chmod 700 /run/x. Vypnout: bot nespustí nic");
    // Either form of line break passes, since a tooltip may be held as plain text or as rich text.
    EXPECT_TRUE(widget.toolTip().contains(u'\n') || widget.toolTip().contains(QStringLiteral("<br")));
}

TEST(SectionLabel, UpperCasedWithCzechLetters) {
    // Letters with a háček or an acute accent have to change along with the plain ones; the digit
    // and the full stop in the second title stay as they are.
    EXPECT_EQ(SectionLabel::upperCased(QStringLiteral("Běžící revize")), QStringLiteral("BĚŽÍCÍ REVIZE"));
    EXPECT_EQ(SectionLabel::upperCased(QStringLiteral("využití č. 2")), QStringLiteral("VYUŽITÍ Č. 2"));
    SectionLabel label(QStringLiteral("Fronta"));
    EXPECT_EQ(label.shownTitle(), QStringLiteral("FRONTA"));
    // The label carries its own room, 16 above and 7 below, so columns without spacing depend on
    // these numbers.
    EXPECT_EQ(label.layout()->contentsMargins(), QMargins(0, 16, 0, 7));
}

TEST(TextBlock, ShowsMarkupAsCharacters) {
    TextBlock block(markupTitle);
    // Wrapping and eliding are both turned off, as either could change the line compared below.
    block.setWrapping(false);
    block.setElideMode(Qt::ElideNone);
    EXPECT_EQ(block.visibleLines(1000), QStringList{markupTitle});
    // The block is wide enough for every character of the markup.
    EXPECT_GE(block.sizeHint().width(), QFontMetrics(block.font()).horizontalAdvance(markupTitle));
    const QImage image = render(block, Appearance::light);
    // Counts the dark pixels on a light ground. The bound is low because glyph shapes differ
    // between fonts; it is there to catch a block that paints nothing or nearly nothing.
    int inked = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) inked += image.pixelColor(x, y).red() < 128;
    EXPECT_GT(inked, 60);
}

TEST(TextBlock, LineLimitElidesTheLastLine) {
    TextBlock block(QStringLiteral("jedna dva tři čtyři pět šest sedm osm devět deset jedenáct dvanáct"));
    block.setTextFont(kitFont(12));
    // Measured from the block's own font: room for three of the twelve words guarantees more than
    // two lines with whichever font is installed.
    const int width = QFontMetrics(block.font()).horizontalAdvance(QStringLiteral("jedna dva tři"));
    const QStringList all = block.visibleLines(width);
    EXPECT_GT(all.size(), 2);
    // The limit is set after the unlimited lines were taken, so the two results can be compared:
    // the first line stays the same and the cut shows as an ellipsis at the end of the second.
    block.setMaxLines(2);
    const QStringList two = block.visibleLines(width);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0], all[0]);
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026)));
    // Two lines, and the font's room below the last for what it draws there.
    EXPECT_EQ(block.heightForWidth(width), 2 * QFontMetrics(block.font()).height() + inkRoomBelow(block.font()));
}

TEST(Hint, GrowsToShowEveryLine) {
    Hint hint(QString(QStringLiteral("Dlouhá nápověda k nastavení. ")).repeated(8), Theme::ink3());
    EXPECT_DOUBLE_EQ(kitFontPixels(hint.font()), 11);
    // The 1 taken off lets a height of exactly three lines pass the strict comparison.
    EXPECT_GT(hint.heightForWidth(150), 3 * QFontMetrics(hint.font()).height() - 1);
    EXPECT_FALSE(hint.visibleLines(150).last().endsWith(QChar(0x2026)));
}

TEST(ResultHint, ErrorsCanBeSelectedAndSuccessesCannot) {
    ResultHint error(markupTitle, true);
    // The kind of child tells the two results apart: an error holds a SelectableText, a success
    // holds none. The assertion stops the test before the pointer is used.
    auto* line = error.findChild<SelectableText*>();
    ASSERT_NE(line, nullptr);
    // Markup stays characters.
    EXPECT_FALSE(line->acceptRichText());
    EXPECT_EQ(line->toPlainText(), markupTitle);
    // toHtml writes out the document's content, so escaped brackets prove that the tags are stored
    // as characters and not as formatting.
    EXPECT_TRUE(line->document()->toHtml().contains(QStringLiteral("&lt;b&gt;hi&lt;/b&gt;")));
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_EQ(error.text(), markupTitle);
    ResultHint success(QStringLiteral("Uloženo"), false);
    EXPECT_EQ(success.findChild<SelectableText*>(), nullptr);
    EXPECT_EQ(success.findChild<QLabel*>(), nullptr);
}

TEST(ResultHint, ALongErrorWrapsAnywhereAndGrowsLikeASuccess) {
    // An address and a token without a blank in them.
    const QString text = QStringLiteral("Ověření se nepovedlo: https://gitlab.example.com/") +
                         QString(QStringLiteral("a1b2c3")).repeated(40);
    // The token alone has 6 × 40 = 240 characters without a blank. It can't fit into 240 pixels on
    // one line, so breaking between words would not be enough.
    const int width = 240;
    for (const bool isError : {true, false}) {
        SCOPED_TRACE(isError ? "error" : "success");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Without margins the hint is as wide as the window, so both can be measured against the
        // same width.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* hint = new ResultHint(text, isError);
        layout->addWidget(hint);
        // It never asks for more width than the window has.
        EXPECT_LE(window.minimumSizeHint().width(), width);
        window.show();
        // The order matters: the first activation settles the layout, the resize uses the height
        // it reports for this width, and the posted events and second activation carry the new
        // size down to the hint before it is measured.
        layout->activate();
        window.resize(width, window.heightForWidth(width));
        QCoreApplication::sendPostedEvents();
        layout->activate();
        // A layout that needed more than 240 would have held the window wider, so this also shows
        // that the resize took effect.
        EXPECT_EQ(window.width(), width);
        const int lineHeight = QFontMetrics(kitFont(11)).height();
        // Every line shows: the whole text in at least four lines.
        EXPECT_GE(hint->height(), 4 * lineHeight);
        // Both wrap anywhere: as many lines at this width, give or take one.
        ResultHint other(text, !isError);
        // The other kind is measured without being shown, since heightForWidth answers from text
        // and width. One line of difference is allowed for small differences in where the two
        // break.
        EXPECT_NEAR(hint->heightForWidth(width), other.heightForWidth(width), lineHeight + 1);
        // Applies to the error case. The document fits the widget in both directions, so no part
        // of the text is cut off or left to scroll.
        if (auto* line = hint->findChild<SelectableText*>()) {
            EXPECT_LE(line->document()->size().height(), line->height());
            EXPECT_LE(line->document()->idealWidth(), line->width());
        }
    }
}

TEST(SelectableText, ShowsAtMostItsLineLimit) {
    const QString longText = QString(QStringLiteral("chyba ")).repeated(200);
    const int width = 200;
    const int lineHeight = QFontMetrics(kitFont(12)).lineSpacing();
    // A limit of 0 means no limit, and -1 marks the row whose exact number of lines depends on the
    // font. The limit is a ceiling and not a fixed height: the short word under a limit of 3 still
    // takes one line. Line breaks in the text count as lines just as wrapped ones do.
    const struct {
        QString text;
        int maxLines;
        int lines; // shown
    } cases[] = {
        {longText, 0, -1}, // all of them
        {longText, 3, 3},
        {longText, 2, 2},
        {QStringLiteral("krátká"), 3, 1},
        {QStringLiteral("první\ndruhý\ntřetí\nčtvrtý"), 3, 3},
        {QStringLiteral("první\ndruhý"), 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxLines);
        SelectableText text(c.text);
        text.setFont(kitFont(12));
        text.setMaxLines(c.maxLines);
        const int height = text.heightForWidth(width);
        if (c.lines < 0) {
            EXPECT_GT(height, 10 * lineHeight);
        } else {
            // The tolerance grows with the lines, for rounding and the document's edges. At three
            // lines it is 5 pixels, less than one line, so a wrong count still fails.
            EXPECT_NEAR(height, c.lines * lineHeight, c.lines + 2);
        }
        // The whole text stays there to select.
        EXPECT_EQ(text.text(), c.text);
    }
}

TEST(Hints, PlacementSpacing) {
    struct Case {
        Hints::Placement placement;
        QMargins margins;
        int top;
    };
    // The attached placement is the one with a negative top space; the others start where the
    // layout puts them.
    const Case cases[] = {{Hints::Placement::footer, {0, 0, 0, 3}, 0},
                          {Hints::Placement::attached, {0, 0, 0, 10}, -2},
                          {Hints::Placement::beneath, {0, 0, 0, 10}, 0},
                          {Hints::Placement::page, {0, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        Hints hints(QStringLiteral("Nápověda"), Theme::ink3(), c.placement);
        EXPECT_EQ(hints.layout()->contentsMargins(), c.margins);
        EXPECT_EQ(hints.linesLayout()->spacing(), 5);
        EXPECT_EQ(hints.topSpace(), c.top);
    }
    // Attached hints take 2 pixels from the room above them, and their lines
    // keep their whole height.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* above = new QWidget;
    above->setFixedHeight(20);
    layout->addWidget(above);
    auto* attached = new Hints(QStringLiteral("Nápověda s písmeny pod čarou: gjpqy"), Theme::ink3(),
                               Hints::Placement::attached);
    // The hints go in through addHints so that their top space takes effect. The widget above ends
    // at 20 and the layout has no spacing, so -2 puts them at 18.
    addHints(layout, attached);
    // Takes the rest of the 200 pixels; otherwise the hints could be stretched and the height
    // check at the end would measure the wrong thing.
    layout->addStretch(1);
    column.resize(300, 200);
    column.show();
    QApplication::processEvents();
    EXPECT_EQ(attached->y(), 18);
    QWidget* line = attached->linesLayout()->itemAt(0)->widget();
    ASSERT_NE(line, nullptr);
    // The overlap moves the whole group up and does not eat into its first line, which still
    // starts at the group's top with its full height.
    EXPECT_EQ(line->y(), 0);
    EXPECT_EQ(line->height(), line->heightForWidth(line->width()));
    EXPECT_EQ(attached->height(), line->height() + 10);
}

TEST(Chip, SizesBordersAndFullText) {
    struct Case {
        ChipSize size;
        double fontPixels, inset, minHeight;
    };
    // Font size and inset are exact, but the height is a lower bound, because the installed font
    // may need more room.
    for (const Case& c : {Case{ChipSize::regular, 10.5, 7, 17}, Case{ChipSize::large, 12, 10, 22}}) {
        Chip chip(QStringLiteral("Čeká"), Tone::good, false, false, c.size);
        EXPECT_DOUBLE_EQ(kitFontPixels(chip.look().font()), c.fontPixels);
        EXPECT_EQ(chip.look().font().weight(), QFont::DemiBold);
        EXPECT_DOUBLE_EQ(chip.look().inset(), c.inset);
        EXPECT_GE(chip.sizeHint().height(), c.minHeight);
    }
    EXPECT_FALSE(Chip::border(Tone::neutral, ChipSize::large).has_value());
    EXPECT_EQ(Chip::border(Tone::hold, ChipSize::large), Theme::holdChipBorder());
    EXPECT_EQ(Chip::border(Tone::hold, ChipSize::regular), Theme::warn().opacity(0.45));

    const QString longText = QStringLiteral("Velmi dlouhý stav revize, který se nezkracuje");
    Chip chip(longText, Tone::brand, true, true);
    const double textWidth = QFontMetricsF(chip.look().font()).horizontalAdvance(longText);
    // Beyond the text, the 7-pixel inset on both sides, the 6-pixel dot and the remaining gaps and
    // trailing part add 37 pixels. The sum is rounded up because a size hint is whole pixels and a
    // fraction less would cut the text.
    EXPECT_GE(chip.sizeHint().width(), std::ceil(textWidth + 2 * 7 + 6 + 5 + 5 + 7));
    // A fixed policy stops a layout from squeezing the chip below the width checked above.
    EXPECT_EQ(chip.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

TEST(Chip, PaintsFillDotAndNoBorderWhenNeutral) {
    Chip neutral(QStringLiteral("Koncept"), Tone::neutral);
    const QImage image = render(neutral, Appearance::dark, {}, QColor(0x16, 0x1A, 0x21));
    // The fill is translucent, so the expected colour is the fill laid over the same ground that
    // was passed to render.
    const QColor fill = over(Theme::fill().resolve(Appearance::dark), QColor(0x16, 0x1A, 0x21));
    // Column 3 lies inside the 7-pixel inset, left of the first letter, so no glyph can disturb
    // the sample.
    EXPECT_LE(distance(image.pixelColor(3, image.height() / 2), fill), 3);
    EXPECT_LE(distance(image.pixelColor(image.width() / 2, 0), fill), 3); // no border at the top

    Chip withDot(QStringLiteral("Běží"), Tone::bad, true);
    const QImage dotted = render(withDot, Appearance::light);
    const QColor ink = Theme::badInk().resolve(Appearance::light);
    // The dot starts after the inset of 7 and is 6 wide, which puts its centre at 10.
    EXPECT_LE(distance(dotted.pixelColor(7 + 3, dotted.height() / 2), ink), 10);
}

TEST(ToggleChip, BrandWhileOnNeutralWhileOff) {
    ToggleChip pill(QStringLiteral("Chyby"));
    EXPECT_EQ(pill.look().tone, Tone::neutral);
    // A click goes through the button's own toggling, so this covers the path a user takes and not
    // just the setter.
    pill.click();
    EXPECT_TRUE(pill.isChecked());
    EXPECT_EQ(pill.look().tone, Tone::brand);
}

TEST(Dots, StatusDotHaloAndQueueRing) {
    StatusDot status(Theme::brand());
    EXPECT_EQ(status.size(), QSize(14, 14));
    const QImage image = render(status, Appearance::light);
    EXPECT_LE(distance(image.pixelColor(7, 7), Theme::brand().resolve(Appearance::light)), 2);
    // Row 1 is outside the solid dot but within the halo, which is the same colour at a fifth of
    // its strength over white.
    EXPECT_LE(distance(image.pixelColor(7, 1), over(Theme::brand().opacity(0.2).resolve(Appearance::light), Qt::white)), 6);

    QueueDot ring(false, QColor(Qt::black));
    const QImage ringImage = render(ring, Appearance::light);
    EXPECT_EQ(ringImage.pixelColor(4, 4), QColor(Qt::white));
    // The ring is a thin, smoothed line, so its edge pixel is merely required to be clearly darker
    // than white.
    EXPECT_LT(ringImage.pixelColor(0, 4).red(), 200);
    QueueDot filled(true, QColor(Qt::black));
    EXPECT_LT(render(filled, Appearance::light).pixelColor(4, 4).red(), 10);
}

TEST(MeterGeometry, FillReserveAndMark) {
    struct Case {
        double fraction;
        bool over;
        std::optional<double> reserve, mark;
        double fill, veil;
        bool showsReserve;
        std::optional<double> markCentre;
    };
    // Expected widths are for a track of 200. A reserve of 0.25 asks for 50 but is cut to the
    // fill: with a fraction of 0.2 both are 40. A negative reserve is shown with width 0, and
    // going over hides it. The mark's centre keeps 2 from either end, so 0 gives 2 and 1 gives
    // 198. NaN counts as an empty fill, and as no mark at all.
    const Case cases[] = {
        {0.5, false, std::nullopt, std::nullopt, 100, 0, false, std::nullopt},
        {1.7, false, std::nullopt, std::nullopt, 200, 0, false, std::nullopt},
        {-0.2, false, std::nullopt, std::nullopt, 0, 0, false, std::nullopt},
        {0.6, false, 0.25, std::nullopt, 120, 50, true, std::nullopt},
        {0.2, false, 0.25, std::nullopt, 40, 40, true, std::nullopt},
        {0.6, false, -0.1, std::nullopt, 120, 0, true, std::nullopt},
        {0.6, true, 0.25, std::nullopt, 120, 0, false, std::nullopt},
        {0.3, false, std::nullopt, 0.0, 60, 0, false, 2.0},
        {0.3, false, std::nullopt, 1.0, 60, 0, false, 198.0},
        {0.3, false, std::nullopt, 0.5, 60, 0, false, 100.0},
        {std::nan(""), false, 0.5, std::nan(""), 0, 0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        const MeterGeometry g = meterGeometry(c.fraction, c.over, c.reserve, c.mark, 200);
        EXPECT_DOUBLE_EQ(g.fillWidth, c.fill);
        EXPECT_DOUBLE_EQ(g.reserveWidth, c.veil);
        EXPECT_EQ(g.showsReserve, c.showsReserve);
        // Comparing the optionals checks both whether there is a mark and where it is.
        EXPECT_EQ(g.markCentre, c.markCentre);
    }
    // On a track narrower than 4 the upper limit wins.
    EXPECT_EQ(meterGeometry(0.5, false, std::nullopt, 0.0, 3).markCentre, 1.0);
}

TEST(MeterGeometry, SpokenPercentRoundsHalvesAwayFromZero) {
    struct Case {
        double fraction;
        const char* spoken;
    };
    // 0.425 is 42.5 percent and 0.005 is half a percent; rounding halves to the even number would
    // give 42 and 0 instead of 43 and 1. Values outside 0 to 1 are cut to the range first, and NaN
    // reads as 0 %.
    const Case cases[] = {{1.7, "100 %"}, {-0.2, "0 %"},   {0.425, "43 %"}, {0.005, "1 %"},
                          {0.004, "0 %"}, {0.995, "100 %"}, {0.5, "50 %"},  {std::nan(""), "0 %"}};
    for (const Case& c : cases) EXPECT_EQ(meterSpokenPercent(c.fraction), c.spoken) << c.fraction;
    EXPECT_EQ(MeterBar(0.425).spokenValue(), QStringLiteral("43 %"));
    // A text given to the bar replaces the computed percentage, which would have been 40 % here.
    EXPECT_EQ(MeterBar(0.4, false, std::nullopt, std::nullopt, QStringLiteral("40 z 100")).spokenValue(),
              QStringLiteral("40 z 100"));
}

TEST(MeterBar, PaintsTrackFillAndMark) {
    MeterBar bar(0.5, false, std::nullopt, 0.75);
    const QImage image = render(bar, Appearance::light, QSize(200, 14));
    // The track is 6 high and centred in the 14 given to the bar, (14 − 6) / 2 = 4, and it uses
    // the full width.
    EXPECT_EQ(bar.trackRect(), QRectF(0, 4, 200, 6));
    const QColor start = Theme::brand().resolve(Appearance::light);
    // The samples stay a few pixels away from the ends of the fill, which runs from 0 to 100, to
    // avoid its smoothed edges.
    EXPECT_LE(distance(image.pixelColor(4, 7), start), 12);
    // The gradient spans the fill, so its trailing end shows the second stop.
    EXPECT_LE(distance(image.pixelColor(95, 7), Theme::meterFillEnd.color()), 12);
    const QColor track = over(Theme::fill().resolve(Appearance::light), Qt::white);
    // Column 130 lies between the end of the fill at 100 and the mark at 150, so it shows the bare
    // track.
    EXPECT_LE(distance(image.pixelColor(130, 7), track), 2);
    // The mark sits at 0.75 × 200 = 150. It is sampled once on the track and once at row 2, above
    // the track's top edge at 4.
    EXPECT_LT(image.pixelColor(150, 7).red(), 40); // the ink mark
    EXPECT_LT(image.pixelColor(150, 2).red(), 40); // stands out above the track

    MeterBar notANumber(std::nan(""), false, 0.2, std::nan(""));
    EXPECT_EQ(notANumber.spokenValue(), QStringLiteral("0 %"));
    // Nothing is compared here: the call sends NaN through the painting code itself, which the
    // geometry test does not reach.
    render(notANumber, Appearance::dark, QSize(100, 14)); // never crashes
}

} // namespace
} // namespace tessaline
