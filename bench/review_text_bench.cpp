// A long review's body in the detail window: about a megabyte of paragraphs
// and a 50 000-character code line, built, laid out at 600 px and drawn once.
// "perParagraph" is an early shape (one InlineMarkdownText per paragraph),
// "lazyColumn" the body as the window builds it now: texts of a few thousand
// characters, made as they come near the part that can be seen.
#include "bench/offscreen_main.h"
#include "views/detail/review_blocks.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/lazy_column.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <string>
#include <vector>

using namespace tessaline;

namespace {

std::vector<ReviewItem> hugeBody() {
    const std::string unit = "Odstavec s **tučným**, `kódem`, [odkazem](javascript:alert(1)) a <script>x</script> "
                             "\x01\x02 znaky; ";
    std::vector<ReviewItem> items;
    std::size_t total = 0;
    while (total < 1'000'000) {
        std::string paragraph;
        for (int i = 0; i < 20; ++i) paragraph += unit;
        total += paragraph.size();
        items.emplace_back(ParagraphItem{std::move(paragraph)});
    }
    items.emplace_back(CodeItem{"a\n" + std::string(50'000, 'x')});
    return items;
}

void drawOnce(QWidget& page) {
    page.resize(600, 760);
    page.layout()->activate();
    const QImage frame = page.grab(QRect(0, 0, 600, 760)).toImage();
    benchmark::DoNotOptimize(frame);
}

void perParagraph(benchmark::State& state) {
    const std::vector<ReviewItem> body = hugeBody();
    for (auto _ : state) {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        layout->setSpacing(10);
        for (const ReviewItem& item : body) {
            if (const auto* paragraph = std::get_if<ParagraphItem>(&item))
                layout->addWidget(makeMarkdown(paragraph->markdown, 13.5, QFont::Normal, Theme::ink(), {}));
            else layout->addWidget(new CodeBlock(std::get<CodeItem>(item)));
        }
        drawOnce(page);
    }
}
BENCHMARK(perParagraph)->Unit(benchmark::kMillisecond)->Iterations(1);

void lazyColumn(benchmark::State& state) {
    const std::vector<ReviewItem> body = hugeBody();
    for (auto _ : state) {
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* column = new LazyColumn(10);
        layout->addWidget(column);
        setReviewItems(*column, body, {});
        drawOnce(page);
    }
}
BENCHMARK(lazyColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

TESSA_OFFSCREEN_BENCHMARK_MAIN()
