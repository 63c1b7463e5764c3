/*
 * Checks, without a window or a real click, how short texts from outside become what the kit
 * shows: forge names, links, inline Markdown and provider logos. The Markdown is tested in two
 * stages. First the spans that styledMarkdown returns are compared one by one, then the document
 * that InlineMarkdownText holds is read back block by block and fragment by fragment. Link
 * filtering is checked at each step a target passes: the scheme test alone, the span, the
 * document's anchor and the click handler.
 */
#include "views/kit/forge_badge.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/provider_logo.h"
#include "views/kit/symbols.h"
#include "views_test_support.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

// U+202F, the narrow no-break space that pads a code run on both sides. It is part of the
// document's text, so expected strings must include it.
const QChar narrow(0x202F);

TEST(ForgeBadge, KnownForgesGetTheirNamesOthersStayUnchanged) {
    // "gitea" stands for the names without a special spelling, which come back as given. "GitHub"
    // must survive too, whether it is matched or passed through.
    const std::pair<const char*, const char*> cases[] = {
        {"gitlab", "GitLab"}, {"github", "GitHub"}, {"bitbucket", "Bitbucket"}, {"gitea", "gitea"}, {"GitHub", "GitHub"}};
    for (const auto& [raw, shown] : cases) {
        ForgeBadge badge(QString::fromUtf8(raw));
        EXPECT_EQ(badge.text(), QString::fromUtf8(shown));
        EXPECT_EQ(badge.look().tone, Tone::neutral);
        EXPECT_FALSE(badge.look().border().has_value());
    }
}

TEST(OpenableLinks, OnlyHttpHttpsAndMailto) {
    const std::pair<const char*, bool> cases[] = {
        {"https://gitlab.com/a/b/-/merge_requests/1", true},
        {"http://example.org", true},
        {"HTTPS://example.org/x", true},
        {"mailto:dev@example.org", true},
        {"javascript:x", false},
        {"JavaScript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"x", false},
        {"", false},
    };
    for (const auto& [address, openable] : cases) EXPECT_EQ(isOpenableLink(QString::fromUtf8(address)), openable) << address;
}

TEST(StyledMarkdown, CodeRunsAreSmallerMonospacedAndPadded) {
    const auto spans = styledMarkdown(QStringLiteral("run `make test` now"), 13.5);
    // Plain text, pad, code, pad, plain text. The assertion stops the test here because the
    // indexes below would otherwise run past the end.
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0].text, QStringLiteral("run "));
    EXPECT_FALSE(spans[0].fontPixels.has_value());
    EXPECT_EQ(spans[1].text, QString(narrow));
    EXPECT_TRUE(spans[1].codePad);
    // The pad keeps the paragraph's 13.5 px and regular design, while the code between the pads
    // drops to 12 px monospaced.
    EXPECT_EQ(spans[1].fontPixels, 13.5);
    EXPECT_EQ(spans[1].design, FontDesign::regular);
    EXPECT_EQ(spans[2].text, QStringLiteral("make test"));
    EXPECT_TRUE(spans[2].code);
    EXPECT_EQ(spans[2].fontPixels, 12.0);
    EXPECT_EQ(spans[2].design, FontDesign::monospaced);
    EXPECT_EQ(spans[3], spans[1]);
    EXPECT_EQ(spans[4].text, QStringLiteral(" now"));

    // With no plain text around the code, the pads themselves must be the first and last spans.
    // The lower bound of three leaves open how the doubled backtick in the middle is split.
    const auto onlyCode = styledMarkdown(QStringLiteral("`a``b`"), 12);
    ASSERT_GE(onlyCode.size(), 3u);
    EXPECT_TRUE(onlyCode.front().codePad);
    EXPECT_TRUE(onlyCode.back().codePad);
}

TEST(StyledMarkdown, LinksOpenOnlyForSafeSchemesAndBlocksStayText) {
    const auto unsafe = styledMarkdown(QStringLiteral("[a](javascript:x)"), 13);
    for (const StyledSpan& span : unsafe) EXPECT_FALSE(span.link.has_value());
    const auto safe = styledMarkdown(QStringLiteral("viz [MR](https://gitlab.com/x)"), 13);
    ASSERT_EQ(safe.size(), 2u);
    EXPECT_EQ(safe[1].link, QStringLiteral("https://gitlab.com/x"));
    // Heading and list marks are not interpreted here. The spans are joined before comparing, so
    // the test does not depend on how many there are.
    const auto heading = styledMarkdown(QStringLiteral("# Nadpis\n- bod"), 13);
    QString all;
    for (const StyledSpan& span : heading) all += span.text;
    EXPECT_EQ(all, QStringLiteral("# Nadpis\n- bod"));
}

QString documentText(const InlineMarkdownText& view) { return view.document()->toPlainText(); }

// Looks at character formats because plain text cannot tell a link from other words.
bool documentHasAnchor(const InlineMarkdownText& view) {
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) return true;
    return false;
}

TEST(InlineMarkdownText, MarkupIsShownAsCharactersAndUnsafeLinksAreNotClickable) {
    InlineMarkdownText markup(QStringLiteral("<img src=x><b>hi</b>"), 13, QFont::Normal, Theme::ink());
    // Had the tags been read as HTML, the plain text would hold just "hi".
    EXPECT_EQ(documentText(markup), QStringLiteral("<img src=x><b>hi</b>"));
    EXPECT_FALSE(documentHasAnchor(markup));

    InlineMarkdownText unsafe(QStringLiteral("[a](javascript:x)"), 13, QFont::Normal, Theme::ink());
    EXPECT_FALSE(documentHasAnchor(unsafe));
    EXPECT_EQ(unsafe.anchorAt(QPoint(2, 5)), QString());

    InlineMarkdownText safe(QStringLiteral("[stránka](https://example.org)"), 13, QFont::Normal, Theme::ink());
    EXPECT_TRUE(documentHasAnchor(safe));
    // With openLinks off, QTextBrowser does not follow a link itself and a click only emits
    // anchorClicked.
    EXPECT_FALSE(safe.openLinks());
    EXPECT_TRUE(safe.textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(InlineMarkdownText, CodeFormatAndWrapping) {
    InlineMarkdownText view(QStringLiteral("slova `kód` slova"), 13.5, QFont::Normal, Theme::ink());
    const QString text = documentText(view);
    EXPECT_EQ(text, QStringLiteral("slova ") + narrow + QStringLiteral("kód") + narrow + QStringLiteral(" slova"));
    const QTextBlock block = view.document()->begin();
    // Guards the loop: if no fragment were exactly the code text, its checks would be skipped and
    // the test would pass unnoticed.
    bool codeSeen = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (fragment.text() == QStringLiteral("kód")) {
            codeSeen = true;
            EXPECT_NEAR(kitFontPixels(format.font()), 12, 0.01);
            // QFontInfo describes the font actually matched, so a proportional fallback fails here
            // even if a monospaced one was requested.
            EXPECT_TRUE(QFontInfo(format.font()).fixedPitch());
            EXPECT_EQ(format.background().color(), Theme::reviewCode().resolve(Appearance::light));
        } else if (fragment.text() == QString(narrow)) {
            EXPECT_NEAR(kitFontPixels(format.font()), 13.5, 0.01);
            EXPECT_EQ(format.background().color(), Theme::reviewCode().resolve(Appearance::light));
        }
    }
    EXPECT_TRUE(codeSeen);

    // 20 repeats of 25 characters make 500, far too many for three lines at 200 px, so the height
    // must grow with wrapping.
    InlineMarkdownText longText(QString(QStringLiteral("Dlouhý odstavec recenze. ")).repeated(20), 13, QFont::Normal,
                                Theme::ink());
    EXPECT_GT(longText.heightForWidth(200), 3 * QFontMetrics(kitFont(13)).height());
}

// A click hands the link to the window's handler (the model opens it), and
// only an openable one.
TEST(InlineMarkdownText, LinksGoToTheHandlerOnly) {
    InlineMarkdownText view(QStringLiteral("viz [stránku](https://example.com/a?b=c) a [x](-x)"), 13, QFont::Normal,
                            Theme::ink());
    std::vector<std::string> opened;
    view.setLinkHandler(
        [&](const QUrl& url) { opened.push_back(url.toString(QUrl::FullyEncoded).toStdString()); });
    // Emitting the signal directly bypasses rendering, so the handler's own filter is tested even
    // for targets that never became anchors in the text.
    emit view.anchorClicked(QUrl(QStringLiteral("https://example.com/a?b=c")));
    // Never a file, a script or an option.
    for (const char* refused : {"file:///etc/passwd", "-x", "--help", "javascript:alert(1)"})
        emit view.anchorClicked(QUrl(QString::fromUtf8(refused)));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a?b=c"});
}

TEST(ProviderLogo, BothLogosAreBundled) {
    for (Provider provider : allProviders) {
        EXPECT_TRUE(ProviderLogo::hasLogo(provider));
        ProviderLogo logo(provider, 14);
        EXPECT_EQ(logo.sizeHint(), QSize(14, 14));
        const QImage image = testing::render(logo, Appearance::light);
        // Counts pixels whose red channel is in the darker half; more than 10 of the 196 must be,
        // so a logo that is found but draws nothing fails.
        int inked = 0;
        for (int x = 0; x < 14; ++x)
            for (int y = 0; y < 14; ++y) inked += image.pixelColor(x, y).red() < 128;
        EXPECT_GT(inked, 10);
    }
    EXPECT_EQ(ProviderLogo::resourceName(Provider::codex), QStringLiteral("ProviderLogo-codex"));
    EXPECT_FALSE(hasSymbol(QStringLiteral("ProviderLogo-none")));
    EXPECT_FALSE(hasSymbol(QStringLiteral("../symbols/chevron.down")));
}

} // namespace
} // namespace tessaline
