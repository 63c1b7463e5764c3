// What the kit's texts draw below their last line, on the X platform: the
// window's font engine with the hinting the X server's screen gets, not the
// offscreen one of the view tests. Run by text_ink.sh on a private X server
// under a window manager, with the platform's own font as the program has
// it (out of the DejaVu fonts alone that text_ink.sh leaves to both); besides
// the painted-text tests of the views (built in here as well),
//   - a window of the kit's wrapping texts (a text block, selectable text,
//     a paragraph of inline Markdown) at 9 to 16 pixels is shown, read back
//     from the X server, and each text's rows of ink, the rows under it
//     included, are those of the same text given more height than it asks
//     for (where nothing can be cut);
//   - the program's red status line, read from a screenshot of the real
//     program that the shell test took, holds the ink rows of the same line
//     drawn unclipped.
#include "model/popover/header_plan.h"
#include "views/kit/appearance.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/outside_text.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"
#include "views_test_support.h"

#include <QApplication>
#include <QFontInfo>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::inkRows;
using testing::render;
using testing::savePicture;
using testing::shown;

// The pictures, for people to look at (four times as large).
void saveLarge(const QImage& image, const QString& name) { savePicture(image.scaled(image.size() * 4), name); }

// The last laid-out line of a document text.
QString lastDocumentLine(QTextDocument& document) {
    const QTextBlock block = document.lastBlock();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return {};
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    return block.text().mid(line.textStart(), line.textLength());
}

// Words that each hold an underscore and a "j" (with a descender, a
// cedilla, an ogonek and a dot below), so that the last line holds both
// wherever the text wraps; as outside text is shown, between isolation marks.
const QString words = isolated(QStringLiteral("u_score/home_2j neexistuje_ç gyj_ą a\u0323_j u_score/home_2j"));

TEST(ScreenInk, KitTextsOnTheScreenKeepTheirLastLinesInk) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "the X platform (text_ink.sh runs this)";
    const struct {
        const char* what;
        std::function<QWidget*(double)> make;
    } kinds[] = {
        {"text block",
         [](double pixels) -> QWidget* {
             auto* block = new TextBlock(words);
             block->setTextFont(kitFont(pixels));
             block->setInk(QColor(Qt::black));
             return block;
         }},
        {"selectable text",
         [](double pixels) -> QWidget* {
             auto* text = new SelectableText(words);
             text->setFont(kitFont(pixels));
             text->setInk(QColor(Qt::black));
             return text;
         }},
        {"inline Markdown",
         [](double pixels) -> QWidget* { return new InlineMarkdownText(words, pixels, QFont::Normal, QColor(Qt::black)); }},
    };
    const int width = 190;
    const int below = 8; // rows under each text that belong to no other
    QWidget window;
    window.setWindowTitle(QStringLiteral("ink"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    struct Placed {
        std::string what;
        QWidget* view;
        QRect place;
        std::unique_ptr<QWidget> twin;
    };
    std::vector<Placed> placed;
    int column = 0;
    int tallest = 0;
    for (const auto& kind : kinds) {
        int y = 10;
        for (int pixels = 9; pixels <= 16; ++pixels) {
            QWidget* view = kind.make(pixels);
            view->setParent(&window);
            const int height = view->heightForWidth(width);
            const QRect place(10 + column * (width + 20), y, width, height);
            view->setGeometry(place);
            placed.push_back({std::string(kind.what) + " at " + std::to_string(pixels) + " px", view, place,
                              std::unique_ptr<QWidget>(kind.make(pixels))});
            y += height + below + 4;
        }
        tallest = std::max(tallest, y);
        ++column;
    }
    window.resize(10 + column * (width + 20), tallest + 10);
    // The window keeps the focus, so that no text draws a cursor.
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setFocus();
    // Painted now and put on the X server, which has done so once it answers.
    window.repaint();
    QGuiApplication::sync();
    const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_EQ(screen.size(), window.size() * window.devicePixelRatio()) << "the window read back from the X server";
    saveLarge(screen, QStringLiteral("kit texts on the screen"));

    int cut = 0;
    for (Placed& p : placed) {
        SCOPED_TRACE(p.what);
        // Its last line holds an underscore and a "j" after at least one other line.
        if (auto* block = qobject_cast<TextBlock*>(p.view)) {
            const QStringList lines = block->visibleLines(width);
            ASSERT_GE(lines.size(), 2);
            EXPECT_TRUE(lines.last().contains(u'_') && lines.last().contains(u'j')) << lines.last().toStdString();
        } else if (auto* edit = qobject_cast<QTextEdit*>(p.view)) {
            ASSERT_GE(edit->document()->lastBlock().layout()->lineCount(), 2);
            const QString last = lastDocumentLine(*edit->document());
            EXPECT_TRUE(last.contains(u'_') && last.contains(u'j')) << last.toStdString();
        }
        const QImage onScreen = screen.copy(p.place.adjusted(0, 0, 0, below));
        // The same text with room to spare: nothing of it is cut.
        const QImage reference = render(*p.twin, Appearance::light, QSize(width, p.place.height() + below));
        const std::string seen = shown(inkRows(onScreen, Qt::white));
        const std::string drawn = shown(inkRows(reference, Qt::white));
        EXPECT_EQ(seen, drawn) << "on the screen / with room to spare";
        if (seen != drawn) ++cut;
    }
    EXPECT_EQ(cut, 0);
}

// The popover's red status line as the real program showed it: the
// screenshot, the line's place on it and the bot's error come from
// text_ink.sh. Its rows of ink, and the rows under it, are those of the same
// lines drawn unclipped with room to spare, and its last line holds an
// underscore and a "j".
TEST(ScreenInk, TheProgramsRedStatusLineKeepsItsLastLinesInk) {
    const QString screenshot = qEnvironmentVariable("TESSA_INK_SCREENSHOT");
    if (screenshot.isEmpty()) GTEST_SKIP() << "text_ink.sh gives the program's screenshot";
    const QStringList place = qEnvironmentVariable("TESSA_INK_PLACE").split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(place.size(), 4) << "the line's place: x y width height";
    const QRect line(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    const QImage shot(screenshot);
    ASSERT_FALSE(shot.isNull()) << screenshot.toStdString();
    const int below = 6; // the room under the line before the next control
    ASSERT_TRUE(shot.rect().contains(line.adjusted(0, 0, 0, below)));
    const QImage onScreen = shot.copy(line.adjusted(0, 0, 0, below));

    // The line as the popover's header makes it.
    const QString text = QString::fromStdString(HeaderPlan::errorLineFor(qEnvironmentVariable("TESSA_INK_ERROR").toStdString()));
    TextBlock block(text);
    block.setTextFont(kitFont(12));
    block.setInk(Theme::badInk());
    block.setMaxLines(3);
    const QStringList lines = block.visibleLines(line.width());
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().contains(u'_') && lines.last().contains(u'j'))
        << "the last line holds an underscore and a \"j\": " << lines.last().toStdString();
    EXPECT_EQ(line.height(), block.heightForWidth(line.width())) << "the program's line is as tall as it asks";

    // The ground: the commonest colour around the text.
    QHash<QRgb, int> counts;
    for (int y = 0; y < onScreen.height(); ++y)
        for (int x = 0; x < onScreen.width(); ++x) ++counts[onScreen.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground)) ground = it.key();
    const QImage reference = render(block, Appearance::light, QSize(line.width(), line.height() + below), QColor(ground));
    const std::string seen = shown(inkRows(onScreen, QColor(ground)));
    const std::string drawn = shown(inkRows(reference, QColor(ground)));
    EXPECT_EQ(seen, drawn) << "in the program / drawn unclipped";
    saveLarge(onScreen, QStringLiteral("red status line in the program"));
    saveLarge(reference, QStringLiteral("red status line drawn unclipped"));
}

} // namespace
} // namespace tessaline

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The platform and its font as the program has them: text_ink.sh sets
    // QT_QPA_PLATFORM=xcb, the display and the fonts.
    QApplication app(argc, argv);
    std::printf("platform %s, font %s (%s)\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::font().family()), qPrintable(QFontInfo(QApplication::font()).family()));
    tessaline::AppearanceMonitor::instance().force(tessaline::Appearance::light);
    tessaline::followAppearanceInPalette(app);
    return RUN_ALL_TESTS();
}
