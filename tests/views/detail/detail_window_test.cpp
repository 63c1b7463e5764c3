// The merge-request detail window in a plain window of its own, opened through
// the model against the stand-in bot: its states, refreshing, the run log,
// publishing (a real post and a real refusal), the review with every block
// kind, hostile review text, and pictures in both appearances.
#include "model/detail_fixture.h"
#include "views/views_test_support.h"

#include "views/detail/detail_header.h"
#include "views/detail/detail_support.h"
#include "views/detail/history_section.h"
#include "views/detail/mr_detail_view.h"
#include "views/detail/progress_tile.h"
#include "views/detail/publish_section.h"
#include "views/detail/review_blocks.h"
#include "views/detail/review_pane.h"
#include "views/detail/run_log_sheet.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/lazy_column.h"
#include "views/kit/outside_text.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"
#include "views/kit/text_block.h"
#include "views/kit/tile.h"

#include "core/date.h"
#include "core/visual_order.h"
#include "core/json_value.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>
#include <tuple>

namespace tessaline {
namespace {

using testing::spin;
using testing::waitUntil;
using testing::markupOrLinkTexts;

std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(TESSA_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A JSON string literal of the text.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (ch < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
                out += buffer;
            } else {
                out += char(ch);
            }
        }
    }
    return out + "\"";
}

// Runs the deletions that widgets asked for with deleteLater().
void flushDeletes() {
    spin(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DetailWindow : public testing::DetailTest {
protected:
    void TearDown() override {
        testing::DetailTest::TearDown();
        host_.reset();
    }

    // The model with its detail window seams filled by a plain window that
    // hosts the view.
    AppModel& makeWindowModel() {
        ModelServices seams = services();
        seams.showDetailWindow = [this](const std::string& title, ModelServices::WindowResizing resizing,
                                        bool activate) {
            shown_.push_back({title, resizing, activate});
            host_->resize(int(resizing.width), int(resizing.height));
            host_->setMinimumSize(int(resizing.minWidth), int(resizing.minHeight));
            // As the shell titles its windows: plain.
            setWindowTitleOf(host_.get(), QString::fromStdString(title));
            host_->show();
        };
        seams.retitleDetailWindow = [this](const std::string& title) {
            titles_.push_back(title);
            setWindowTitleOf(host_.get(), QString::fromStdString(title));
        };
        seams.detailWindowIsOpen = [this] { return host_ && host_->isVisible(); };
        seams.workspace = workspace_;
        model_ = std::make_unique<AppModel>(std::move(seams));
        host_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = static_cast<MRDetailView*>(MRDetailView::create(*model_, host_.get()));
        layout->addWidget(view_);
        return *model_;
    }

    // Waits for the model and lets the view draw.
    void settleView() {
        waitIdle();
        spin(30);
        view_->refresh();
        if (host_->layout()) host_->layout()->activate();
    }

    // A window over merge request 101 after one review by the bot; its newest run.
    MergeRequestRun openReviewedMergeRequest() {
        makeWindowModel();
        settle();
        runBot({"review", "101"});
        model_->reload();
        model_->openDetail(101, std::nullopt, true);
        settleView();
        if (!model_->detail() || !model_->detail()->data || model_->detail()->data->runs.empty()) return {};
        return model_->detail()->data->runs.front();
    }

    // One part of the window alone at the top of a plain host 480 wide.
    static QLayout* hostAtTop(QWidget& host, QWidget* part, int height) {
        host.resize(480, height);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(part);
        layout->addStretch(1);
        return layout;
    }

    DetailContent* content() const { return view_->content(); }
    DetailHeader* header() const { return content()->header(); }

    void picture(const QString& name, QWidget* widget = nullptr, QSize size = {}) {
        QWidget* target = widget ? widget : host_.get();
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = testing::render(*target, appearance, size.isValid() ? size : target->size(),
                                                 Theme::background().resolve(appearance));
            testing::savePicture(image, name + (appearance == Appearance::light ? "-light" : "-dark"));
        }
    }

    // The columns on the page that make their rows as they come near sight.
    std::vector<LazyColumn*> lazyColumns() const {
        std::vector<LazyColumn*> columns;
        // By type at run time: the column declares no meta-object of its own.
        for (QWidget* widget : content()->scrollArea()->widget()->findChildren<QWidget*>())
            if (auto* column = dynamic_cast<LazyColumn*>(widget)) columns.push_back(column);
        return columns;
    }

    // Whether the page is laid out as its parts now ask: each lazy column as
    // tall as its rows, the page as tall as what it holds, the scroll range
    // to match. Rows made or measured anew leave it untrue until the layout
    // has caught up, which takes turns of the event loop.
    bool pageLaidOut() const {
        QScrollArea* area = content()->scrollArea();
        QWidget* page = area->widget();
        QWidget* viewport = area->viewport();
        for (auto* column : lazyColumns())
            if (column->isVisible() && column->height() != column->heightForWidth(column->width())) return false;
        return page->height() == std::max(viewport->height(), page->heightForWidth(page->width())) &&
               area->verticalScrollBar()->maximum() == page->height() - viewport->height();
    }

    // Waits until the page is laid out and stays so, whatever the load: the
    // place, the range and the rows made unchanged for a few turns.
    void settlePage() {
        QScrollBar* bar = content()->scrollArea()->verticalScrollBar();
        auto state = [&] {
            int made = 0;
            for (auto* column : lazyColumns()) made += int(column->children().size());
            return std::tuple(bar->value(), bar->maximum(), made);
        };
        auto last = state();
        int rested = 0;
        EXPECT_TRUE(waitUntil([&] {
            const auto now = state();
            if (!pageLaidOut() || now != last) {
                last = now;
                rested = 0;
                return false;
            }
            return ++rested > 3;
        })) << "the page did not settle";
    }

    // Scrolls the page to its end, again while the rows made on the way move
    // the end.
    QScrollBar* scrollToEnd() {
        QScrollBar* bar = content()->scrollArea()->verticalScrollBar();
        int rested = 0;
        EXPECT_TRUE(waitUntil([&] {
            if (bar->value() != bar->maximum()) {
                bar->setValue(bar->maximum());
                rested = 0;
                return false;
            }
            if (!pageLaidOut()) {
                rested = 0;
                return false;
            }
            return ++rested > 3;
        })) << "the page did not come to rest at its end";
        return bar;
    }

    // Whether the widget shows in the page's scrolling viewport.
    bool inSight(QWidget* widget) const {
        QWidget* viewport = content()->scrollArea()->viewport();
        return widget->isVisibleTo(viewport) &&
               QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()).intersects(viewport->rect());
    }

    // The mr command answers with this document.
    void answerDetail(const std::string& json) {
        scenario(R"({"reviewSeconds":0,"commands":{"mr":{"stdout":)" + json + "}}}");
    }

    // A new model whose mr command answers with this document, and the
    // window open on !42 of acme/web showing it.
    void openOn(const std::string& json) {
        answerDetail(json);
        makeWindowModel();
        settle();
        model_->openDetail(42, std::string("acme/web"), true);
        settleView();
        ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    }

    std::unique_ptr<QWidget> host_;
    MRDetailView* view_ = nullptr;
};

TEST_F(DetailWindow, StatesOpeningFailingAndRetrying) {
    makeWindowModel();
    settle();
    host_->resize(600, 760);
    view_->refresh();
    EXPECT_EQ(view_->shownState(), DetailStateKind::nothing);
    auto* nothing = view_->findChild<QWidget*>(QStringLiteral("detailNothing"));
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->findChild<Caption*>());
    EXPECT_EQ(nothing->findChild<Caption*>()->text(), QStringLiteral("Žádné MR není vybrané."));
    picture(QStringLiteral("detail-nothing"));

    // The first answer is slow: the window shows it is loading.
    scenario(R"({"reviewSeconds":0,"commands":{"mr":{"delay":1.5,"exit":3,"stdout":"","stderr":"forge down\n"}}})");
    model_->openDetail(101, std::nullopt, true);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].resizing, (ModelServices::WindowResizing{600, 760, 480, 420}));
    EXPECT_TRUE(host_->isVisible());
    // Time texts are drawn again every 30 s while the window is shown.
    EXPECT_TRUE(view_->timeRefresh().isActive());
    EXPECT_EQ(view_->timeRefresh().interval(), 30'000);
    view_->refresh();
    EXPECT_EQ(view_->shownState(), DetailStateKind::loading);
    picture(QStringLiteral("detail-loading"));

    settleView();
    ASSERT_EQ(view_->shownState(), DetailStateKind::failure);
    EXPECT_TRUE(view_->failure()->message().contains(QStringLiteral("forge down"))) << view_->failure()->message().toStdString();
    picture(QStringLiteral("detail-failure"));

    // "Zkusit znovu" loads again: loading, then the content.
    scenario(R"({"reviewSeconds":0,"commands":{"mr":{"delay":0.5,"stdout":{"mr":{"iid":101,"title":"Oprava"},"runs":[]}}}})");
    QTest::mouseClick(view_->failure()->retryButton(), Qt::LeftButton);
    view_->refresh();
    EXPECT_EQ(view_->shownState(), DetailStateKind::loading);
    settleView();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    EXPECT_EQ(header()->titleText()->text(), QChar(0x2068) + QStringLiteral("Oprava") + QChar(0x2069));
    // Never reviewed: the card that offers a first review and no history rows.
    auto* none = content()->pane()->findChild<NoReviewYet*>();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->button()->isEnabled());
    EXPECT_EQ(content()->history()->emptyCaption()->text(), QStringLiteral("Bot toto MR zatím nerecenzoval."));
    EXPECT_FALSE(content()->history()->countChip()->isVisibleTo(content()->history()));
    EXPECT_FALSE(header()->archiveButton()->isEnabled());
    picture(QStringLiteral("detail-no-review"));
}

TEST_F(DetailWindow, ContentRefreshLogAndPublishing) {
    const MergeRequestRun run = openReviewedMergeRequest();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);

    // Header and history as the bot tells them.
    EXPECT_EQ(header()->reviewButton()->text(), QStringLiteral("Zrecenzovat znovu"));
    EXPECT_EQ(header()->reviewButton()->kind(), ThemeButton::Kind::secondary) << "publishing is the primary action";
    EXPECT_TRUE(header()->archiveButton()->isEnabled() == run.archiveExists);
    ASSERT_EQ(content()->history()->rows().size(), model_->detail()->data->runs.size());
    HistoryRow* row = content()->history()->row(run.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tile()->tone(), Tone::brand) << "the shown run is highlighted";
    QAccessibleInterface* rowAccess = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(rowAccess);
    EXPECT_EQ(rowAccess->role(), QAccessible::Button);
    EXPECT_EQ(content()->history()->countChip()->text(), QString::number(model_->detail()->data->runs.size()));
    ReviewCard* card = content()->pane()->reviewCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->runId(), run.id);
    ASSERT_TRUE(card->publishSection());
    EXPECT_EQ(card->publishSection()->button()->text(), QStringLiteral("Odeslat do GitLabu"));
    picture(QStringLiteral("detail-content"));

    // Refreshing keeps the widgets, the raw text and the scroll position.
    QTest::mouseClick(card->rawButton(), Qt::LeftButton);
    EXPECT_TRUE(card->showsRaw());
    EXPECT_EQ(card->rawButton()->text(), QStringLiteral("Skrýt surový text"));
    spin(20);
    QScrollBar* bar = content()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    QTest::mouseClick(header()->refreshButton(), Qt::LeftButton);
    view_->refresh();
    EXPECT_EQ(header()->refreshButton()->accessibleName(), QStringLiteral("Obnovuji…"));
    EXPECT_FALSE(header()->refreshButton()->isEnabled());
    settleView();
    EXPECT_EQ(header()->refreshButton()->text(), QStringLiteral("Obnovit"));
    EXPECT_TRUE(header()->refreshButton()->isEnabled());
    EXPECT_EQ(countCalls({"mr", "101", "--json", "--refresh"}) >= 1, true);
    EXPECT_EQ(content()->pane()->reviewCard(), card) << "the same run keeps its card";
    EXPECT_TRUE(card->showsRaw());
    EXPECT_EQ(content()->history()->row(run.id), row);
    EXPECT_EQ(bar->value(), scrolled);

    // The run's log, read off the main thread.
    const std::string logFile = model_->environment().logFile;
    const Date start = run.record.startedAt.value_or(now_);
    {
        // In place of the stand-in's own lines for this run: one line of each level.
        std::ofstream log(logFile, std::ios::trunc);
        for (const char* level : {"info", "warn", "WARN", "error"})
            log << R"({"ts":")" << ISODate::format(start + std::chrono::seconds(5)) << R"(","level":")" << level
                << R"(","msg":"krok <b>1</b>","iid":101,"head":")" << (run.record.headSha ? run.record.headSha->str() : "")
                << "\"}\n";
    }
    QTest::mouseClick(row->logButton(), Qt::LeftButton);
    RunLogSheet* sheet = content()->logSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(600, 380));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isReading(); }));
    spin(20);
    ASSERT_EQ(sheet->lines()->size(), 4u);
    EXPECT_EQ(sheet->levelInks(), (QStringList{"plain", "hold", "plain", "bad"}));
    EXPECT_EQ(sheet->shownMessages().front(), QStringLiteral("krok <b>1</b>")) << "plain text, not markup";
    picture(QStringLiteral("detail-run-log"), sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(content()->logSheet());

    // Closing the sheet before the log is read ends the read; reopening reads again.
    QTest::mouseClick(row->logButton(), Qt::LeftButton);
    ASSERT_TRUE(content()->logSheet());
    QTest::mouseClick(content()->logSheet()->closeButton(), Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(content()->logSheet());

    // Publishing: confirm, "Odesílám…", then the good banner and no button.
    PublishSection* section = card->publishSection();
    QTest::mouseClick(section->button(), Qt::LeftButton);
    ConfirmationDialog* box = section->confirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Odeslat review do GitLabu?"))) << box->text().toStdString();
    EXPECT_FALSE(box->informativeText().isEmpty());
    // The kit's question: plain texts, read as an alert; "Odeslat" is the
    // default button, "Zrušit" the escape button.
    EXPECT_EQ(box->windowTitle(), box->text());
    EXPECT_EQ(box->messageBlock()->shownText(), box->informativeText());
    EXPECT_TRUE(markupOrLinkTexts(box).isEmpty()) << markupOrLinkTexts(box).join(u'\n').toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::AlertMessage);
    ASSERT_TRUE(box->defaultButton() && box->escapeButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Odeslat"));
    EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Zrušit"));
    picture(QStringLiteral("detail-publish-confirmation"), box, box->sizeHint());
    // "Zrušit" sends nothing.
    box->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    spin(20);
    EXPECT_TRUE(callsOf("publish").empty());
    QTest::mouseClick(section->button(), Qt::LeftButton);
    section->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmSend"))->click();
    view_->refresh();
    EXPECT_EQ(section->button()->accessibleName(), QStringLiteral("Odesílám…"));
    EXPECT_EQ(section->button()->text(), QStringLiteral("Odesílám…"));
    EXPECT_FALSE(section->button()->isEnabled());
    EXPECT_TRUE(section->spinner()->isVisibleTo(section));
    picture(QStringLiteral("detail-publishing"));
    settleView();
    EXPECT_EQ(callsOf("publish").size(), 1u);
    card = content()->pane()->reviewCard();
    ASSERT_TRUE(card && card->publishSection());
    EXPECT_EQ(card->publishSection()->notice()->text(),
              QStringLiteral("Odesláno do GitLabu: komentář je v MR, approve odeslán."));
    EXPECT_FALSE(card->publishSection()->button()->isVisibleTo(card->publishSection())) << "posted: no offer";
    picture(QStringLiteral("detail-published"));
}

TEST_F(DetailWindow, ARefusedPublishKeepsTheButton) {
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":42,"title":"Export faktur","author":"jana"}]})");
    makeWindowModel();
    settle();
    runBot({"review", "42"});
    model_->reload();
    model_->openDetail(42, std::nullopt, true);
    settleView();
    ReviewCard* card = content()->pane()->reviewCard();
    ASSERT_TRUE(card && card->publishSection());
    // Merged meanwhile: the bot refuses.
    scenario(R"({"reviewSeconds":0,"mergeRequests":[{"iid":42,"title":"Export faktur","author":"jana","state":"merged"}]})");
    QTest::mouseClick(card->publishSection()->button(), Qt::LeftButton);
    card->publishSection()->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmSend"))->click();
    settleView();
    EXPECT_EQ(callsOf("publish").size(), 1u);
    card = content()->pane()->reviewCard();
    ASSERT_TRUE(card && card->publishSection());
    PublishSection* section = card->publishSection();
    EXPECT_EQ(section->notice()->text(), QStringLiteral("MR je už sloučené, nic se neodeslalo."));
    EXPECT_TRUE(section->button()->isVisibleTo(section));
    EXPECT_TRUE(section->button()->isEnabled());
    picture(QStringLiteral("detail-publish-refused"));
}

// A run's log of a thousand lines opens at its first line, every line
// listed in order; a message of several lines keeps them under its column.
TEST_F(DetailWindow, ALongRunLogListsEveryLineUnderItsColumns) {
    const MergeRequestRun run = openReviewedMergeRequest();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    const Date start = run.record.startedAt.value_or(now_);
    const std::string head = run.record.headSha ? run.record.headSha->str() : "";
    {
        std::ofstream log(model_->environment().logFile, std::ios::trunc);
        for (int i = 0; i < 1000; ++i) {
            const std::string message = i == 1 ? "první řádek\\ndruhý řádek" : "krok " + std::to_string(i);
            log << R"({"ts":")" << ISODate::format(start + std::chrono::milliseconds(i)) << R"(","level":")"
                << (i == 2 ? "error" : "info") << R"(","msg":")" << message << R"(","iid":101,"head":")" << head
                << "\"}\n";
        }
    }
    HistoryRow* row = content()->history()->row(run.id);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->logButton(), Qt::LeftButton);
    RunLogSheet* sheet = content()->logSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isReading(); }));
    spin(20);
    ASSERT_EQ(sheet->lines()->size(), 1000u);
    const QStringList messages = sheet->shownMessages();
    ASSERT_EQ(messages.size(), 1000);
    EXPECT_EQ(messages[0], QStringLiteral("krok 0"));
    EXPECT_EQ(messages[1], QStringLiteral("první řádek\ndruhý řádek"));
    EXPECT_EQ(messages[999], QStringLiteral("krok 999"));
    EXPECT_EQ(sheet->levelInks().mid(0, 3), (QStringList{"plain", "plain", "bad"}));
    EXPECT_EQ(sheet->linesView()->verticalScrollBar()->value(), 0) << "the list opens at its first line";
    // The second line of a message starts where its first line's message does.
    const QTextBlock two = sheet->linesView()->document()->findBlockByNumber(1);
    ASSERT_TRUE(two.layout() && two.layout()->lineCount() >= 2);
    const QTextLine first = two.layout()->lineAt(0);
    const int messageAt = two.text().indexOf(QStringLiteral("první"));
    EXPECT_NEAR(first.cursorToX(messageAt), two.layout()->lineAt(1).x(), 1.0);
    EXPECT_GT(two.layout()->lineAt(1).x(), 40.0) << "not under the time";
    picture(QStringLiteral("detail-run-log-long"), sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(content()->logSheet());

    // A log that no longer holds the run says so.
    std::ofstream(model_->environment().logFile, std::ios::trunc) << "";
    QTest::mouseClick(row->logButton(), Qt::LeftButton);
    sheet = content()->logSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isReading(); }));
    EXPECT_TRUE(sheet->lines()->empty());
    EXPECT_TRUE(sheet->showsEmptyText());
    EXPECT_TRUE(sheet->shownMessages().isEmpty());

    // Opening another merge request closes the open sheet with the content.
    QPointer<RunLogSheet> open(sheet);
    model_->openDetail(102, std::nullopt, true);
    view_->refresh();
    flushDeletes();
    EXPECT_FALSE(open && open->isVisible());
}

// Whatever a line of the log holds (line and paragraph separators, CR, the
// document's own frame marks, direction controls), it stays one row with its
// time and level; a message's breaks stay inside its row.
TEST_F(DetailWindow, ARunLogLineStaysOneRowWhateverItHolds) {
    const MergeRequestRun run = openReviewedMergeRequest();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    struct Case {
        const char* level; // as written in the log's JSON
        const char* message;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"info", R"(a\u2028b)", QStringLiteral("a\nb")},
        {"info", R"(a\u2029b)", QStringLiteral("a\nb")},
        {"info", R"(a\u0085b)", QStringLiteral("a\nb")},
        {"info", R"(a\rb)", QStringLiteral("a\nb")},
        {"info", R"(a\r\nb)", QStringLiteral("a\nb")},
        {"info", R"(a\n\nb)", QStringLiteral("a\n\nb")},
        {"info", R"(a\ufdd0b\ufdd1c)", QStringLiteral("a\uFFFDb\uFFFDc")},
        {"info", R"(\u2069\u202Eabc\u2029\u202Edef)", QStringLiteral("abc\ndef")},
        {R"(warn\u2029\u202E)", R"(\u2029)", QStringLiteral("\n")},
    };
    const Date start = run.record.startedAt.value_or(now_);
    const std::string head = run.record.headSha ? run.record.headSha->str() : "";
    {
        std::ofstream log(model_->environment().logFile, std::ios::trunc);
        for (std::size_t i = 0; i < cases.size(); ++i)
            log << R"({"ts":")" << ISODate::format(start + std::chrono::milliseconds(i)) << R"(","level":")"
                << cases[i].level << R"(","msg":")" << cases[i].message << R"(","iid":101,"head":")" << head
                << "\"}\n";
    }
    HistoryRow* row = content()->history()->row(run.id);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->logButton(), Qt::LeftButton);
    RunLogSheet* sheet = content()->logSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isReading(); }));
    spin(20);
    ASSERT_EQ(sheet->lines()->size(), cases.size());
    const QTextDocument* document = sheet->linesView()->document();
    EXPECT_EQ(document->blockCount(), int(cases.size())) << "one row per line";
    const QStringList messages = sheet->shownMessages();
    ASSERT_EQ(messages.size(), int(cases.size()));
    const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}$"));
    QStringList rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(messages[int(i)], cases[i].shown) << cases[i].message;
        const QString text = document->findBlockByNumber(int(i)).text();
        EXPECT_TRUE(time.match(text.section(u'\t', 0, 0)).hasMatch()) << "a row starts with its time: " << i;
        const QString level = i + 1 < cases.size() ? QStringLiteral("info") : QStringLiteral("warn ");
        rows << text.section(u'\t', 0, 0) + u'\t' + level + u'\t' + cases[i].shown;
    }
    // What assistive technologies read of the lines ("Log běhu"): the rows,
    // each its time, level and message apart by tabs, without the isolates
    // around each field or a direction control inside one, a line break a
    // line feed; the selection and the caret are told and set in the offsets
    // of that text.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(sheet->linesView());
    ASSERT_TRUE(node && node->textInterface());
    QAccessibleTextInterface* read = node->textInterface();
    EXPECT_EQ(node->text(QAccessible::Name).toStdString(), "Log běhu");
    const QString readText = read->text(0, read->characterCount());
    EXPECT_EQ(readText.toStdString(), rows.join(u'\n').toStdString());
    EXPECT_EQ(node->text(QAccessible::Value).toStdString(), readText.toStdString());
    for (const QChar c : readText) {
        const char16_t u = c.unicode();
        EXPECT_FALSE(u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                     (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029 || (u < 0x20 && u != u'\t' && u != u'\n'))
            << "U+" << std::hex << int(u);
    }
    const int at = int(readText.indexOf(QStringLiteral("abc\ndef")));
    ASSERT_GE(at, 0);
    read->setSelection(0, at, at + 3);
    EXPECT_EQ(sheet->linesView()->textCursor().selectedText().toStdString(), "abc");
    int selectedFrom = -1;
    int selectedTo = -1;
    read->selection(0, &selectedFrom, &selectedTo);
    EXPECT_EQ(std::pair(selectedFrom, selectedTo), std::pair(at, at + 3));
    // Up to the end of a message: the marks drawn after it are not taken.
    read->setSelection(0, at + 4, at + 7);
    EXPECT_EQ(sheet->linesView()->textCursor().selectedText().toStdString(), "def");
    read->selection(0, &selectedFrom, &selectedTo);
    EXPECT_EQ(std::pair(selectedFrom, selectedTo), std::pair(at + 4, at + 7));
    read->setCursorPosition(at + 4);
    EXPECT_EQ(read->cursorPosition(), at + 4);

    EXPECT_EQ(document->characterAt(sheet->linesView()->textCursor().position()), u'd');
    EXPECT_FALSE(read->characterRect(at + 4).isEmpty());
    // Drawn in the other appearance (its document built anew, the one shown
    // before gone), it reads the same.
    QPointer<QTextDocument> shownBefore = sheet->linesView()->document();
    testing::render(*sheet, Appearance::dark);
    EXPECT_TRUE(shownBefore.isNull());
    EXPECT_EQ(read->text(0, read->characterCount()).toStdString(), readText.toStdString());
    EXPECT_EQ(sheet->shownMessages(), messages);
    picture(QStringLiteral("detail-run-log-hostile"), sheet);
}

// The icon buttons of a history row act on their own: a dimmed folder
// button (the archive is gone) neither reveals anything nor picks the run.
TEST_F(DetailWindow, AHistoryRowsDimmedFolderButtonDoesNothing) {
    const MergeRequestRun run = openReviewedMergeRequest();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    HistoryRow* row = content()->history()->row(run.id);
    ASSERT_TRUE(row);
    HistoryRowPlan gone = row->plan();
    gone.archiveEnabled = false;
    row->apply(gone);
    EXPECT_FALSE(row->folderButton()->isEnabled());
    EXPECT_TRUE(row->logButton()->isEnabled());
    workspace_->calls.clear();
    QTest::mouseClick(row->folderButton(), Qt::LeftButton);
    spin(20);
    EXPECT_FALSE(model_->detail()->selectedRun) << "the click stayed on the button";
    EXPECT_TRUE(workspace_->calls.empty());
    // The row itself still picks its run.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() - 6));
    EXPECT_EQ(model_->detail()->selectedRun, run.id);
}

// The title takes at most two lines; a longer one ends the second in "…",
// and the whole title still reaches assistive technologies.
TEST_F(DetailWindow, ALongTitleStopsAfterTwoLines) {
    makeWindowModel();
    settle();
    struct Case {
        const char* name;
        std::string title;
        bool shortened;
    };
    std::string longTitle;
    for (int i = 0; i < 12; ++i) longTitle += "Oprava zaokrouhlení DPH v exportu faktur ";
    const std::vector<Case> cases{
        {"short", "Oprava výpočtu DPH", false},
        {"long", longTitle + "konec", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* header = new DetailHeader(*model_);
        QLayout* layout = hostAtTop(host, header, 200);
        DetailHeaderPlan plan;
        plan.number = "!42";
        plan.title = c.title;
        plan.forge = "gitlab";
        plan.refreshTitle = "Obnovit";
        header->apply(plan);
        host.show();
        spin(20);
        layout->activate();
        spin(20);
        SelectableText* title = header->titleText();
        QString shown = title->text();
        EXPECT_TRUE(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069)));
        shown = shown.mid(1, shown.size() - 2);
        EXPECT_EQ(shown == QString::fromStdString(c.title), !c.shortened);
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.shortened);
        int lines = 0;
        for (QTextBlock block = title->document()->begin(); block.isValid(); block = block.next())
            lines += block.layout() ? block.layout()->lineCount() : 0;
        EXPECT_LE(lines, 2);
        // Read at every focus: a long title by its first 200 characters.
        const QString full = QString::fromStdString(c.title);
        EXPECT_EQ(title->accessibleName(), full.size() > 200 ? full.left(200).trimmed() + QChar(0x2026) : full);
        std::string cut;
        for (const std::string& line : testing::clippedWidgets(host)) cut += line + "\n";
        EXPECT_TRUE(cut.empty()) << cut;
        if (c.shortened) {
            // Wider, the title shows more of itself again.
            host.resize(900, 200);
            spin(20);
            layout->activate();
            spin(20);
            EXPECT_GT(title->text().size(), shown.size() + 2);
            picture(QStringLiteral("detail-long-title"), &host);
        }
    }
}

// A run's details line takes at most two lines; a longer one ends in "…".
TEST_F(DetailWindow, HistoryDetailsStopAfterTwoLines) {
    makeWindowModel();
    settle();
    struct Case {
        const char* name;
        std::vector<DetailsPart> parts;
        int lines;
    };
    const std::string longOutcome =
        "shadow → odeslání (ručně) se nepovedlo: mezitím to stihli kolegové (schválení nebo review) "
        "(forge odpověděl chybou, která pokračuje dál a dál a dál a ještě dál, než ji kdo dočte)";
    const std::vector<Case> cases{
        {"short", {{"abc123def", std::nullopt}, {"shadow", std::nullopt}, {"2 min", std::nullopt}}, 1},
        {"long", {{"abc123def", std::nullopt}, {longOutcome, PlanTone::hold}, {"2 min", std::nullopt},
                  {"claude-sonnet-4-5 · gpt-5-codex", std::nullopt}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* history = new HistorySection(*model_);
        QLayout* layout = hostAtTop(host, history, 300);
        HistoryRowPlan rowPlan;
        rowPlan.id = "r";
        rowPlan.key = HistoryRowPlan::keyOf("r");
        rowPlan.heading = "12:00 · review · tick";
        rowPlan.details = c.parts;
        history->apply(HistoryPlan{std::string("1"), std::nullopt, {rowPlan}});
        host.show();
        spin(20);
        layout->activate();
        StyledLine* line = history->row("r")->findChild<StyledLine*>();
        ASSERT_TRUE(line);
        const QStringList shown = line->visibleLines(line->width());
        EXPECT_EQ(shown.size(), c.lines) << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(line->height(), line->heightForWidth(line->width()));
        EXPECT_EQ(shown.size() == 2 && shown.back().endsWith(QChar(0x2026)), c.lines == 2);
        // The whole line reaches assistive technologies.
        std::string whole;
        for (std::size_t i = 0; i < c.parts.size(); ++i) whole += (i ? " · " : "") + c.parts[i].text;
        EXPECT_EQ(line->accessibleName(), QString::fromStdString(whole));
        if (c.lines == 2) picture(QStringLiteral("detail-history-two-lines"), &host);
    }
}

// A merge request with a long history: one row per run, as many as the
// count chip says (a run id the bot repeats included), made as they come
// into sight.
TEST_F(DetailWindow, ALongHistoryShowsEveryRunAndMakesItsRowsAsTheyComeIntoSight) {
    std::string detail = fixtureText("mr/detail.json");
    const auto runsAt = detail.find("\"runs\"");
    ASSERT_NE(runsAt, std::string::npos);
    std::string runs = "\"runs\":[";
    const int count = 400;
    for (int i = 0; i < count; ++i) {
        const std::string id = i == 1 || i == 2 ? "twin" : "run-" + std::to_string(i);
        const int minute = 59 - i % 60;
        const std::string at = "2025-03-0" + std::to_string(6 - i / 100) + "T" + std::to_string(10 + i % 10) + ":" +
                               (minute < 10 ? "0" : "") + std::to_string(minute);
        if (i) runs += ",";
        runs += R"({"id":")" + id + R"(","project":"acme/web","iid":42,"headSha":"abc123def456)" +
                std::to_string(1000 + i) + R"(","kind":"review","outcome":")" + (i % 7 ? "shadow" : "failed") +
                R"(","startedAt":")" + at + R"(:00.000Z","finishedAt":")" + at + R"(:30.000Z","archiveExists":true})";
    }
    runs += "]}";
    detail = detail.substr(0, runsAt) + runs;
    ASSERT_NO_FATAL_FAILURE(openOn(detail));
    ASSERT_EQ(model_->detail()->data->runs.size(), std::size_t(count));

    HistorySection* history = content()->history();
    EXPECT_EQ(history->countChip()->text(), QString::number(count));
    EXPECT_EQ(history->rowCount(), std::size_t(count)) << "a row for every run counted";
    const std::size_t madeFirst = history->rows().size();
    EXPECT_GT(madeFirst, 0u);
    EXPECT_LT(madeFirst, 60u) << "only the rows near sight";
    int twins = 0;
    for (HistoryRow* row : history->rows()) twins += row->plan().id == "twin";
    EXPECT_EQ(twins, 2) << "both runs of a repeated id";

    // Scrolled to the end, the last run's row is made and in sight.
    QScrollBar* bar = content()->scrollArea()->verticalScrollBar();
    for (int round = 0; round < 40; ++round) {
        bar->setValue(bar->maximum());
        spin(5);
        if (history->rows().back()->plan().position == std::size_t(count - 1)) break;
    }
    HistoryRow* last = history->rows().back();
    EXPECT_EQ(last->plan().position, std::size_t(count - 1));
    EXPECT_TRUE(inSight(last));
    EXPECT_LT(history->rows().size(), std::size_t(count)) << "the rows in between were skipped";
}

// A title, an author and a project holding direction controls: the header
// keeps our own text in order around them, and what assistive technologies
// read is the plain text.
TEST_F(DetailWindow, OutsideTextIsDrawnIsolatedAndReadPlain) {
    std::string detail = fixtureText("mr/detail.json");
    const auto spoil = [&](const std::string& from, const std::string& to) {
        const auto at = detail.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        detail.replace(at, from.size(), to);
    };
    spoil("\"Oprava výpočtu DPH\"", jsonString("Oprava\u202E výpočtu\u2066"));
    spoil("\"jan.novak\"", jsonString("jan\u202E.novak\u2067\u05D0"));
    spoil("\"project\": \"acme/web\"", "\"project\": " + jsonString("acme/\u202Bweb\u2066"));
    ASSERT_NO_FATAL_FAILURE(openOn(detail));
    const std::string author = header()->authorText().toStdString();
    EXPECT_EQ(testing::ownTextOutOfOrder(author, {" · "}), "") << author;
    const QStringList marked = testing::namesNotPlain(host_.get());
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral("\n")).toStdString();
    picture(QStringLiteral("detail-hostile-header"));
}

// A review with every block kind, hostile text and a narrow window.
TEST_F(DetailWindow, EveryBlockKindAndHostileText) {
    std::string detail = fixtureText("mr/detail.json");
    // Hostile title: markup, a bidirectional override and a script address.
    const std::string title = "<b>Tučně</b> \u202Eolleh javascript:alert(1) & <img src=x>";
    detail.replace(detail.find("\"Oprava výpočtu DPH\""), std::string("\"Oprava výpočtu DPH\"").size(), jsonString(title));
    ASSERT_NO_FATAL_FAILURE(openOn(detail));
    // Isolated, the override closed inside the isolate.
    EXPECT_EQ(header()->titleText()->text(),
              QChar(0x2068) + QString::fromStdString(title) + QChar(0x202C) + QChar(0x2069));
    EXPECT_FALSE(header()->titleText()->acceptRichText());
    EXPECT_EQ(header()->stateChip()->text(), QStringLiteral("Otevřeno"));
    ASSERT_TRUE(content()->progressTile()->isVisibleTo(content()));
    EXPECT_TRUE(content()->progressTile()->showsManual());

    ReviewCard* card = content()->pane()->reviewCard();
    ASSERT_TRUE(card);
    // Severity marks carry their accessible names; numbered lists renumber.
    QStringList severities;
    for (auto* badge : card->findChildren<SeverityBadge*>()) severities << badge->accessibleName();
    EXPECT_TRUE(severities.contains(QStringLiteral("Závažnost P1")));
    EXPECT_TRUE(severities.contains(QStringLiteral("Závažnost Blocker")));
    EXPECT_EQ(card->findChildren<CodeBlock*>().size(), 1);
    EXPECT_EQ(card->findChildren<CodeBlock*>().front()->textBox()->toPlainText(),
              QStringLiteral("const vat = round(base * 0.21);"));
    // Text in a row shares one document: the paragraphs and the list before
    // the code, markers set apart from their items; each finding's title and
    // suggestion in its own.
    QStringList texts;
    for (auto* text : card->body()->findChildren<ReviewText*>()) texts << text->toPlainText();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front(), QStringLiteral("Změna opravuje zaokrouhlení, viz \u202Fvat.ts\u202F.\n\nDruhý odstavec."
                                            "\n\t1.\tprvní krok\n\t2.\tdruhý krok"))
        << texts.front().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Zaokrouhlení dvakrát\nHodnota se zaokrouhlí v \u202Fround\u202F i v "
                                              "šabloně.\nNávrh: Zaokrouhlovat jen při zobrazení.")))
        << texts.join(QStringLiteral(" | ")).toStdString();

    // Links open through the model's workspace, http(s) and mailto only.
    ASSERT_FALSE(card->body()->findChildren<ReviewText*>().isEmpty());
    ReviewText* text = card->body()->findChildren<ReviewText*>().front();
    workspace_->calls.clear();
    emit text->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit text->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit text->anchorClicked(QUrl(QStringLiteral("https://example.com/round")));
    ASSERT_TRUE(waitUntil([&] { return !pages().empty(); }));
    spin(50);
    EXPECT_EQ(pages(), (std::vector<std::string>{"https://example.com/round"}));

    // The whole scrolling page, as long as it is.
    QWidget* page = content()->scrollArea()->widget();
    const int height = page->heightForWidth(600) > 0 ? page->heightForWidth(600) : page->sizeHint().height();
    picture(QStringLiteral("detail-long-review"), page, QSize(600, std::max(height, 600)));
    picture(QStringLiteral("detail-every-block"));

    // A narrow window puts the actions on two rows.
    host_->resize(480, 600);
    spin(20);
    host_->layout()->activate();
    spin(20);
    EXPECT_TRUE(header()->actionsOnTwoRows());
    picture(QStringLiteral("detail-narrow"));
    host_->resize(600, 760);
    spin(20);
    EXPECT_FALSE(header()->actionsOnTwoRows());
}

// Code and a review's raw text holding a direction override, an isolate left
// open and a bell: drawn character after character as written (the override
// does not turn "edoc" into "code" on the screen), their indentation, tabs
// and lines kept, and heard as they are drawn, without the controls.
TEST_F(DetailWindow, CodeAndRawTextAreDrawnAsWrittenAndReadPlain) {
    const std::string code = "\u202Eedoc\u202C = 1;\n\tif (x)\u2067 {\a\n    y();\u2069";
    const std::string raw = "## Review\n\n\u202Eedoc\u202C \u2067x\a\n\tkonec";
    std::string detail = fixtureText("mr/detail.json");
    const auto spoil = [&](const std::string& from, const std::string& to) {
        const auto at = detail.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        detail.replace(at, from.size(), to);
    };
    spoil("\"const vat = round(base * 0.21);\"", jsonString(code));
    spoil(R"("## Review\n\nCelý komentář.")", jsonString(raw));
    ASSERT_NO_FATAL_FAILURE(openOn(detail));
    ReviewCard* card = content()->pane()->reviewCard();
    ASSERT_TRUE(card);
    ASSERT_EQ(card->findChildren<CodeBlock*>().size(), 1);
    // The raw text opens as a screen reader presses its button.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(card->rawButton());
    ASSERT_TRUE(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return card->showsRaw(); }));
    settleView();
    picture(QStringLiteral("detail-hostile-code"));

    const struct {
        const char* what;
        PlainTextBox* box;
        QString shown;
        QString name;
        double size;
    } boxes[] = {
        {"code", card->findChildren<CodeBlock*>().front()->textBox(),
         QStringLiteral("edoc = 1;\n\tif (x) {\n    y();"), QStringLiteral("Kód"), 12},
        {"raw text", card->rawText(), QStringLiteral("## Review\n\nedoc x\n\tkonec"),
         QStringLiteral("Surový text review"), 11.5},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(b.box->toPlainText().toStdString(), b.shown.toStdString());
        // Each line in the order it was written.
        const QStringList lines = b.shown.split(u'\n', Qt::SkipEmptyParts);
        std::vector<std::string> own;
        for (const QString& line : lines) own.push_back(line.toStdString());
        EXPECT_EQ(testing::ownTextOutOfOrder(b.box->toPlainText().toStdString(), own), "");
        // Drawn as a box given the text as written draws it (the text
        // fits: neither shows a scroll bar).
        PlainTextBox reference(b.shown, b.size, Theme::ink());
        reference.setLineWrapMode(b.box->lineWrapMode());
        const QImage drawn = testing::render(*b.box, Appearance::light, b.box->size());
        const QImage expected = testing::render(reference, Appearance::light, b.box->size());
        EXPECT_TRUE(drawn == expected) << "drawn otherwise than the text as written";
        // Heard as drawn: no direction control or mark, no control character
        // but tabs and line breaks.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(b.box);
        ASSERT_TRUE(node && node->textInterface());
        EXPECT_EQ(node->text(QAccessible::Name).toStdString(), b.name.toStdString());
        QString read = node->textInterface()->text(0, node->textInterface()->characterCount());
        read.replace(QChar::ParagraphSeparator, u'\n');
        EXPECT_EQ(read.toStdString(), b.shown.toStdString());
        EXPECT_EQ(node->text(QAccessible::Value).toStdString(), b.shown.toStdString());
    }
}

// One megabyte of review text, a 50 000-character code line, control
// characters and scripts in links: drawn as characters, in reasonable time.
TEST_F(DetailWindow, AHugeHostileReviewStaysResponsive) {
    std::string paragraphs;
    std::string intro = "[";
    const std::string unit = "Odstavec s **tučným**, `kódem`, [odkazem](javascript:alert(1)) a <script>x</script> "
                             "\x01\x02 znaky; ";
    std::size_t total = 0;
    bool firstBlock = true;
    while (total < 1'000'000) {
        std::string paragraph;
        for (int i = 0; i < 20; ++i) paragraph += unit;
        total += paragraph.size();
        if (!firstBlock) intro += ",";
        firstBlock = false;
        intro += R"({"type":"paragraph","text":)" + jsonString(paragraph) + "}";
    }
    const std::string longLine(50'000, 'x');
    intro += R"(,{"type":"code","language":"txt","text":)" + jsonString("a\n" + longLine + "\n") + "}]";
    const std::string document =
        R"({"mr":{"iid":7,"title":"Obří review"},"runs":[{"id":"big","iid":7,"outcome":"shadow","kind":"review",)"
        R"("startedAt":"2027-01-15T08:00:00Z","finishedAt":"2027-01-15T08:10:00Z","review":{"intro":)" +
        intro + R"(,"verdict":{"recommendation":"HOLD","text":"ne"},"text":)" + jsonString(std::string(200'000, 'r')) +
        "}}]}";
    answerDetail(document);
    makeWindowModel();
    settle();
    model_->openDetail(7, std::nullopt, true);
    settleView();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    // A second window content built from scratch over the loaded model:
    // planning, building every widget, laying out and painting one frame.
    QElapsedTimer timer;
    timer.start();
    {
        QWidget window;
        window.resize(600, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MRDetailView::create(*model_, &window));
        layout->activate();
        const QImage frame = window.grab().toImage();
        EXPECT_FALSE(frame.isNull());
        std::printf("[ measure ] a review of %zu bytes planned, built, laid out and drawn in %lld ms\n", total,
                    static_cast<long long>(timer.elapsed()));
    }
    // Redrawing the shown window after a change of the model (nothing to rebuild).
    timer.restart();
    view_->refresh();
    std::printf("[ measure ] the same window refreshed in place in %lld ms\n", static_cast<long long>(timer.elapsed()));
    ReviewCard* card = content()->pane()->reviewCard();
    ASSERT_TRUE(card);
    // The code closes the review: its block is made once the page shows it.
    scrollToEnd();
    ASSERT_FALSE(card->findChildren<CodeBlock*>().isEmpty());
    CodeBlock* code = card->findChildren<CodeBlock*>().front();
    EXPECT_EQ(code->textBox()->toPlainText().size(), 50'002) << "the line is kept whole";
    EXPECT_EQ(code->textBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // A script address never becomes a link.
    for (auto* text : card->findChildren<ReviewText*>()) {
        const QString html = text->toHtml();
        ASSERT_FALSE(html.contains(QStringLiteral("javascript:"), Qt::CaseInsensitive) &&
                     html.contains(QStringLiteral("href=\"javascript"), Qt::CaseInsensitive));
        break;
    }
    // The raw text opens inside a bounded box.
    QTest::mouseClick(card->rawButton(), Qt::LeftButton);
    EXPECT_LE(card->rawText()->sizeHint().height(), 420);
}

// A megabyte of review in every block kind, with a 50 000-character code line
// near its top: the first screen shows, scrolling to the end shows the last
// block's text, and a refresh keeps the place.
TEST_F(DetailWindow, AMegabyteReviewOfEveryBlockKindScrollsToItsEnd) {
    const std::string unit = "Odstavec s **tučným**, `kódem`, [odkazem](javascript:alert(1)) a <script>x</script> "
                             "\x01\x02 znaky; ";
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    auto paragraph = [](const std::string& text) { return R"({"type":"paragraph","text":)" + jsonString(text) + "}"; };
    auto code = [](const std::string& text) {
        return R"({"type":"code","language":"ts","text":)" + jsonString(text) + "}";
    };
    auto list = [](bool ordered, int count) {
        std::string items;
        for (int i = 0; i < count; ++i) items += (i ? "," : "") + jsonString("bod " + std::to_string(i + 7) + " s `kódem`");
        return std::string(R"({"type":"list","ordered":)") + (ordered ? "true" : "false") + R"(,"items":[)" + items + "]}";
    };
    const std::vector<std::string> severities{"P1", "P2", "P3", "nit", "Otázka", "Blocker"};
    auto finding = [&](int index) {
        return R"({"severity":")" + severities[std::size_t(index) % severities.size()] + R"(","title":)" +
               jsonString("Nález " + std::to_string(index) + " s `kódem`") + R"(,"blocks":[)" +
               paragraph(repeated(unit, 3)) + "," + list(true, 2) + "," + code("x = 1;\ny = 2;") +
               R"(],"suggestion":)" + jsonString(unit) + "}";
    };
    std::string intro = "[" + paragraph(unit) + "," + code("a\n" + std::string(50'000, 'x') + "\n");
    std::string findings = "[";
    std::size_t total = 50'000;
    for (int i = 0; total < 1'000'000; ++i) {
        const std::string blocks =
            "," + paragraph(repeated(unit, 6)) + "," + list(true, 12) + "," + list(false, 3) + "," + code("a;\nb;");
        intro += blocks;
        const std::string one = (i ? "," : "") + finding(i);
        findings += one;
        total += blocks.size() + one.size();
    }
    intro += "]";
    findings += "]";
    const std::string review =
        R"({"intro":)" + intro + R"(,"findings":)" + findings + R"(,"remaining":[{"severity":"p2","title":"Zbývá"}],)" +
        R"("closed":{"sha":"abc123d","items":["Uzavřený bod"]},"nits":["Nit"],"good":["Dobré"],)" +
        R"("other":[{"title":"Závěr","blocks":[)" + list(true, 12) + "," +
        paragraph("Poslední odstavec: konec **review**.") + R"(]}],"verdict":{"recommendation":"HOLD","text":"ne"},)" +
        R"("text":"celé review"})";
    answerDetail(R"({"mr":{"iid":8,"title":"Megabajt review"},"runs":[{"id":"mega","iid":8,"outcome":"shadow",)"
                 R"("kind":"review","startedAt":"2027-01-15T08:00:00Z","finishedAt":"2027-01-15T08:10:00Z","review":)" +
                 review + "}]}");
    makeWindowModel();
    settle();
    model_->openDetail(8, std::nullopt, true);
    settleView();
    ASSERT_EQ(view_->shownState(), DetailStateKind::content);
    settlePage();
    ReviewCard* card = content()->pane()->reviewCard();
    ASSERT_TRUE(card);
    EXPECT_GT(card->body()->rowCount(), 500);

    // The first screen: the hostile paragraph as characters, and the long
    // line whole, unwrapped, scrolling sideways.
    ASSERT_FALSE(card->body()->findChildren<ReviewText*>().isEmpty());
    ReviewText* first = card->body()->findChildren<ReviewText*>().front();
    EXPECT_TRUE(first->toPlainText().contains(QStringLiteral("<script>x</script>")));
    EXPECT_FALSE(first->toHtml().contains(QStringLiteral("href=\"javascript"), Qt::CaseInsensitive));
    ASSERT_FALSE(card->body()->findChildren<CodeBlock*>().isEmpty());
    CodeBlock* line = card->body()->findChildren<CodeBlock*>().front();
    EXPECT_EQ(line->textBox()->toPlainText().size(), 50'002);
    EXPECT_EQ(line->textBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_GT(line->textBox()->horizontalScrollBar()->maximum(), 10'000);
    EXPECT_TRUE(inSight(line));
    picture(QStringLiteral("detail-megabyte-review-top"));

    // The end: the last section's numbered list and paragraph, the remaining
    // finding's mark.
    QScrollBar* bar = scrollToEnd();
    ReviewText* last = nullptr;
    for (auto* text : card->body()->findChildren<ReviewText*>())
        if (text->toPlainText().contains(QStringLiteral("Poslední odstavec: konec review."))) last = text;
    ASSERT_TRUE(last);
    EXPECT_TRUE(inSight(last));
    EXPECT_TRUE(last->toPlainText().contains(QStringLiteral("\t1.\tbod 7 s \u202FkódemU+202F").replace(QStringLiteral("U+202F"), QString(QChar(0x202F)))))
        << last->toPlainText().toStdString();
    EXPECT_TRUE(last->toPlainText().contains(QStringLiteral("\t12.\tbod 18")));
    QStringList severitiesShown;
    for (auto* badge : card->body()->findChildren<SeverityBadge*>()) severitiesShown << badge->accessibleName();
    EXPECT_TRUE(severitiesShown.contains(QStringLiteral("Závažnost P2")));
    picture(QStringLiteral("detail-megabyte-review-end"));
    // Tab meets the rows made so far in their order on the page, whenever
    // each was made (the middle ones last).
    const int end = bar->value();
    const int made = int(card->body()->children().size());
    bar->setValue(end / 2);
    ASSERT_TRUE(waitUntil([&] { return int(card->body()->children().size()) > made; }));
    std::vector<int> tops;
    QWidget* widget = card;
    for (int step = 0; step < 100'000; ++step) {
        widget = widget->nextInFocusChain();
        if (widget == card) break;
        if ((widget->focusPolicy() & Qt::TabFocus) && card->body()->isAncestorOf(widget))
            tops.push_back(widget->mapTo(card->body(), QPoint(0, 0)).y());
    }
    EXPECT_GT(tops.size(), 4u);
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));

    // Rows made above what is in sight keep it in its place: a screen up, a
    // text in sight is a screen lower.
    QWidget* viewport = content()->scrollArea()->viewport();
    settlePage();
    ReviewText* seen = nullptr;
    for (auto* text : card->body()->findChildren<ReviewText*>())
        if (!seen && inSight(text)) seen = text;
    ASSERT_TRUE(seen);
    const int seenAt = seen->mapTo(viewport, QPoint(0, 0)).y();
    const int before = int(card->body()->children().size());
    bar->setValue(bar->value() - viewport->height());
    ASSERT_TRUE(waitUntil([&] { return int(card->body()->children().size()) > before; }));
    settlePage();
    EXPECT_EQ(seen->mapTo(viewport, QPoint(0, 0)).y(), seenAt + viewport->height());

    // A refresh of the same run keeps the card, its rows and the place.
    scrollToEnd();
    const int at = bar->value();
    const int lastAt = last->mapTo(viewport, QPoint(0, 0)).y();
    view_->refresh();
    settlePage();
    EXPECT_EQ(content()->pane()->reviewCard(), card);
    EXPECT_EQ(bar->value(), at);
    EXPECT_EQ(last->mapTo(viewport, QPoint(0, 0)).y(), lastAt);
    EXPECT_TRUE(inSight(last));
}

} // namespace
} // namespace tessaline
