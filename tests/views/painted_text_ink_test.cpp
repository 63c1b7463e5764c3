// What a font draws below its descent (an underscore, a descender, a mark
// below) is never cut from the kit's painted texts: each widget's ink rows
// under the baseline are those of the same line drawn without any clipping.
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/outside_text.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"
#include "views/detail/history_section.h"
#include "views/detail/review_blocks.h"
#include "views/popover/mr_row_kit.h"
#include "views/settings/page_controls.h"
#include "views_test_support.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include <functional>
#include <map>
#include <memory>
#include <gtest/gtest.h>

#include <vector>

namespace tessaline {
namespace {

using testing::inkRows;
using testing::render;
using testing::savePicture;
using testing::shown;

// "_", descenders, letters with a cedilla and an ogonek, and a combining
// dot below (U+0323).
const QString probe = QStringLiteral("u_score/home_2 gyj ç ą a\u0323 _");

int lowestInkRow(const QImage& image) {
    const std::vector<bool> rows = inkRows(image);
    for (int y = int(rows.size()) - 1; y >= 0; --y)
        if (rows[std::size_t(y)]) return y;
    return -1;
}

// The lowest row holding any ink at all, however faint.
int lowestDrawnRow(const QImage& image) {
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0xffffff) return y;
    return -1;
}

// The lines of a block drawn as the block places them, each in its box of
// the font's height, without clipping, on a ground tall enough for all.
QImage unclippedLines(const TextBlock& block, const QStringList& lines) {
    const int lineHeight = QFontMetrics(block.font()).height();
    QImage image(block.width(), int(lines.size()) * lineHeight + 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(block.font());
    painter.setPen(Qt::black);
    for (int i = 0; i < int(lines.size()); ++i)
        painter.drawText(QRectF(0, i * lineHeight, block.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, lines[i]);
    return image;
}

// A text block of every kind (one line, wrapping, a line limit, a caption
// and a hint), at the kit's sizes from 9 to 16 pixels, its text bare and as
// outside text is shown, between isolation marks (they come from a taller
// fallback font, which moves a line's baseline down in its box): its ink
// rows are the unclipped lines' rows, and nothing of them lies below the
// block.
TEST(PaintedTextInk, TextBlocksKeepWhatIsDrawnBelowTheDescent) {
    enum class Kind { oneLine, wrapping, limited, caption, hint };
    const struct {
        const char* what;
        Kind kind;
    } kinds[] = {
        {"one line", Kind::oneLine},
        {"wrapping over several lines", Kind::wrapping},
        {"two lines at most", Kind::limited},
        {"caption", Kind::caption},
        {"hint", Kind::hint},
    };
    const struct {
        const char* what;
        bool isolated;
    } forms[] = {{"bare", false}, {"isolated", true}};
    int cut = 0;
    for (const auto& k : kinds) {
        // The bare block's height at each size: the isolated one is as tall.
        std::map<double, int> bareHeights;
        for (const auto& form : forms) {
            for (double pixels = 9; pixels <= 16; pixels += 0.5) {
                SCOPED_TRACE(std::string(k.what) + ", " + form.what + ", at " + std::to_string(pixels) + " px");
                const QString bare = k.kind == Kind::oneLine ? probe : probe + u' ' + probe + u' ' + probe;
                const QString text = form.isolated ? isolated(bare) : bare;
                std::unique_ptr<TextBlock> block;
                if (k.kind == Kind::caption) block = std::make_unique<Caption>(text, pixels, QColor(Qt::black));
                else if (k.kind == Kind::hint) block = std::make_unique<Hint>(text, QColor(Qt::black));
                else block = std::make_unique<TextBlock>(text);
                if (k.kind != Kind::caption && k.kind != Kind::hint) block->setTextFont(kitFont(pixels));
                block->setInk(QColor(Qt::black));
                block->setWrapping(k.kind != Kind::oneLine);
                if (k.kind == Kind::limited) block->setMaxLines(2);
                const int width = k.kind == Kind::oneLine ? block->sizeHint().width() : 160;
                const QSize size(width,
                                 block->hasHeightForWidth() ? block->heightForWidth(width) : block->sizeHint().height());
                block->resize(size);
                const QStringList lines = block->visibleLines(width);
                ASSERT_FALSE(lines.isEmpty());
                if (k.kind != Kind::oneLine) EXPECT_GE(lines.size(), 2);
                const QImage painted = render(*block, Appearance::light, size);
                const QImage reference = unclippedLines(*block, lines);
                std::vector<bool> paintedRows = inkRows(painted);
                const std::vector<bool> referenceRows = inkRows(reference);
                // What the block's own height leaves out counts as cut.
                paintedRows.resize(referenceRows.size(), false);
                EXPECT_EQ(shown(paintedRows), shown(referenceRows));
                if (paintedRows != referenceRows) {
                    ++cut;
                    savePicture(painted, QStringLiteral("ink cut %1 %2 %3")
                                             .arg(QString::fromUtf8(k.what), QString::fromUtf8(form.what))
                                             .arg(pixels));
                }
                // The block asks for little more room than the ink of an
                // isolated text needs, faint edges included (a bare text,
                // drawn a pixel higher in its box, may leave that pixel free),
                // and a bare text asks for as much: lines of a font are
                // equally tall, isolated or not.
                if (!form.isolated) {
                    bareHeights[pixels] = size.height();
                } else {
                    EXPECT_LE(size.height(), std::max(int(lines.size()) * QFontMetrics(block->font()).height(),
                                                      lowestDrawnRow(reference) + 2));
                    EXPECT_EQ(size.height(), bareHeights.at(pixels)) << "isolated / bare";
                }
            }
        }
    }
    EXPECT_EQ(cut, 0);
    // One picture to look at: the probe at 10 pixels, where an underscore
    // falls below the font's descent.
    TextBlock block(probe);
    block.setTextFont(kitFont(10));
    block.setWrapping(false);
    block.setInk(QColor(Qt::black));
    savePicture(render(block, Appearance::light, block.sizeHint()).scaled(block.sizeHint() * 4),
                QStringLiteral("text-block-ink-below-descent"));
}

// The kit's document texts (selectable text, a paragraph of inline
// Markdown, with strong text and code or ending in a link, a review's text)
// at the kit's sizes from 9 to 16 pixels, wrapped over several lines, bare
// and isolated: their ink rows are those of the same widget
// given more height than it asks for, where nothing is cut.
TEST(PaintedTextInk, DocumentTextsKeepWhatIsDrawnBelowTheDescent) {
    const struct {
        const char* what;
        std::function<QWidget*(const QString&, double)> make;
    } kinds[] = {
        {"selectable text",
         [](const QString& text, double pixels) -> QWidget* {
             auto* view = new SelectableText(text);
             view->setFont(kitFont(pixels));
             view->setInk(QColor(Qt::black));
             return view;
         }},
        {"inline Markdown",
         [](const QString& text, double pixels) -> QWidget* {
             return new InlineMarkdownText(text, pixels, QFont::Normal, QColor(Qt::black));
         }},
        {"inline Markdown, strong and code",
         [](const QString& text, double pixels) -> QWidget* {
             return new InlineMarkdownText(QStringLiteral("**%1** `u_j`").arg(text), pixels, QFont::Normal,
                                           QColor(Qt::black));
         }},
        // An underlined link last: its underline may lie below every glyph.
        {"inline Markdown, a link",
         [](const QString& text, double pixels) -> QWidget* {
             return new InlineMarkdownText(QStringLiteral("%1 [odkaz ạ u_j](https://example.com/u_j)").arg(text),
                                           pixels, QFont::Normal, QColor(Qt::black));
         }},
        {"review text, a paragraph",
         [](const QString& text, double pixels) -> QWidget* {
             return new ReviewText({{text.toStdString(), std::nullopt, pixels, QFont::Normal, QColor(Qt::black)}});
         }},
        {"review text, a heading, a list item and a link",
         [](const QString& text, double pixels) -> QWidget* {
             ReviewTextPiece heading{"Nadpis u_j", std::nullopt, pixels + 2, QFont::DemiBold, QColor(Qt::black)};
             ReviewTextPiece item{(text + QStringLiteral(" [odkaz u_j](https://example.com/u_j)")).toStdString(),
                                  std::string("1."), pixels, QFont::Normal, QColor(Qt::black), 6};
             return new ReviewText({heading, item});
         }},
    };
    int cut = 0;
    for (const auto& k : kinds) {
        for (const bool isIsolated : {false, true}) {
            for (double pixels = 9; pixels <= 16; pixels += 0.5) {
                SCOPED_TRACE(std::string(k.what) + (isIsolated ? ", isolated" : ", bare") + ", at " +
                             std::to_string(pixels) + " px");
                const QString bare = probe + u' ' + probe + u' ' + probe;
                std::unique_ptr<QWidget> view(k.make(isIsolated ? isolated(bare) : bare, pixels));
                const int width = 160;
                const int height = view->heightForWidth(width);
                const QImage painted = render(*view, Appearance::light, QSize(width, height));
                const QImage reference = render(*view, Appearance::light, QSize(width, height + 40));
                std::vector<bool> paintedRows = inkRows(painted);
                const std::vector<bool> referenceRows = inkRows(reference);
                ASSERT_GT(lowestInkRow(reference), 2 * QFontMetrics(kitFont(pixels)).height()) << "several lines";
                paintedRows.resize(referenceRows.size(), false);
                EXPECT_EQ(shown(paintedRows), shown(referenceRows));
                if (paintedRows != referenceRows) {
                    ++cut;
                    savePicture(painted, QStringLiteral("ink cut %1 %2 %3")
                                             .arg(QString::fromUtf8(k.what), isIsolated ? "isolated" : "bare")
                                             .arg(pixels));
                }
                // Pictures to look at, four times as large: each kind bare
                // at a small and a large size.
                if (!isIsolated && (pixels == 10 || pixels == 15))
                    savePicture(painted.scaled(painted.size() * 4),
                                QStringLiteral("document text ink %1 %2").arg(QString::fromUtf8(k.what)).arg(pixels));
            }
        }
    }
    EXPECT_EQ(cut, 0);
}

// The painted lines that keep their own room below the text (a path under
// a brief, a history row's details, a merge request's author), with their
// real fonts: each is as tall as its ink needs, so its ink rows are those of
// the same line drawn without any clipping on a taller ground.
TEST(PaintedTextInk, PathsDetailsAndAuthorsKeepWhatIsDrawnBelowTheDescent) {
    const QString text = QStringLiteral("u_score ą a\u0323");
    const QColor ink = Theme::ink3().resolve(Appearance::light);
    // One line drawn as a text layout draws it, from the top (the widgets
    // isolate outside text, and the marks may take a taller fallback font).
    const auto layoutLine = [](QPainter& painter, const QFont& font, const QString& line, QPointF at) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        QTextLine one = layout.createLine();
        one.setLineWidth(1e6);
        layout.endLayout();
        layout.draw(&painter, at);
    };
    const struct {
        const char* what;
        std::function<QWidget*()> make;
        std::function<void(QPainter&, int width)> reference;
    } widgets[] = {
        {"path note", [&] { return new PathNote(QStringLiteral("Soubor: "), text); },
         [&](QPainter& painter, int width) {
             const QFont regular = kitFont(11);
             const QFont mono = kitFont(11, QFont::Normal, FontDesign::monospaced);
             const double box = std::ceil(std::max(QFontMetricsF(regular).height(), QFontMetricsF(mono).height()));
             const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
             painter.setFont(regular);
             painter.drawText(QRectF(0, 0, width, box), flags, QStringLiteral("Soubor: "));
             const double x = QFontMetricsF(regular).horizontalAdvance(QStringLiteral("Soubor: "));
             painter.setFont(mono);
             painter.drawText(QRectF(x, 0, width - x, box), flags, text);
         }},
        {"history details",
         [&] {
             auto* line = new StyledLine;
             line->setParts({DetailsPart{text.toStdString(), std::nullopt}});
             return line;
         },
         [&](QPainter& painter, int) { layoutLine(painter, kitFont(12), isolatedLine(text), {0, 0}); }},
        {"author", [&] { return new AuthorLine(text, std::nullopt, Theme::ink3(), 1); },
         [&](QPainter& painter, int) { layoutLine(painter, kitFont(12), isolatedLine(text), {0, 0}); }},
    };
    for (const auto& w : widgets) {
        SCOPED_TRACE(w.what);
        std::unique_ptr<QWidget> widget(w.make());
        const int width = widget->sizeHint().width() + 4;
        const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        const QImage painted = render(*widget, Appearance::light, QSize(width, height));
        QImage reference(width, height + 40, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::white);
        {
            QPainter painter(&reference);
            painter.setPen(ink);
            w.reference(painter, width);
        }
        std::vector<bool> paintedRows = inkRows(painted);
        const std::vector<bool> referenceRows = inkRows(reference);
        ASSERT_GT(lowestInkRow(reference), 0);
        // What the widget's own height leaves out counts as cut.
        paintedRows.resize(referenceRows.size(), false);
        EXPECT_EQ(shown(paintedRows), shown(referenceRows));
        savePicture(painted, QStringLiteral("ink below descent %1").arg(QString::fromUtf8(w.what)));
    }
}

// The kit's painted texts with room around them (a chip, a button)
// keep an underscore's ink under their text: as many rows below the bottom
// of "H" as the same font draws unclipped.
TEST(PaintedTextInk, ChipsTabsAndButtonsKeepWhatIsDrawnBelowTheDescent) {
    // Rows an underscore reaches below the bottom of "H" in `font`, unclipped.
    const auto rowsBelow = [](const QFont& font) {
        const auto lowest = [&](const QString& text) {
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(10, 50), text);
            painter.end();
            return lowestInkRow(image);
        };
        const int h = lowest(QStringLiteral("H"));
        return lowest(QStringLiteral("H_")) - h;
    };
    const struct {
        const char* what;
        std::function<QWidget*(const QString&)> make;
        QFont font;
    } widgets[] = {
        {"chip", [](const QString& text) -> QWidget* { return new Chip(text, Tone::neutral); },
         kitFont(10.5, QFont::DemiBold, FontDesign::regular, 0.2)},
        {"large chip",
         [](const QString& text) -> QWidget* {
             return new Chip(text, Tone::neutral, false, false, ChipSize::large);
         },
         kitFont(12, QFont::DemiBold)},
        {"button", [](const QString& text) -> QWidget* { return new ThemeButton(text); }, ThemeButton::faceFont(false)},
    };
    // The lowest row where `image` differs from `ground` (the widget without text).
    const auto lowestChange = [](const QImage& image, const QImage& ground) {
        for (int y = image.height() - 1; y >= 0; --y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != ground.pixel(x, y)) return y;
        return -1;
    };
    for (const auto& w : widgets) {
        SCOPED_TRACE(w.what);
        std::unique_ptr<QWidget> empty(w.make(QString()));
        std::unique_ptr<QWidget> plain(w.make(QStringLiteral("H")));
        std::unique_ptr<QWidget> underscored(w.make(QStringLiteral("H_")));
        const QSize size = underscored->sizeHint();
        const QImage ground = render(*empty, Appearance::light, size);
        const QImage withH = render(*plain, Appearance::light, size);
        const QImage withUnderscore = render(*underscored, Appearance::light, size);
        const int below = lowestChange(withUnderscore, ground) - lowestChange(withH, ground);
        EXPECT_GT(below, 0);
        EXPECT_LT(lowestChange(withUnderscore, ground), size.height()) << "the underscore stays inside";
        EXPECT_EQ(below, rowsBelow(w.font));
        savePicture(withUnderscore, QStringLiteral("ink below descent %1").arg(QString::fromUtf8(w.what)));
    }
}

} // namespace
} // namespace tessaline
