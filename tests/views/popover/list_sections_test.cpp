// The popover's list sections over a model that reads the stand-in bot's
// files: what they show, that rows survive a reload by key, and pictures of
// each tab in light and dark, typical and edge states.
#include "core/labels_queue.h"
#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "model/popover/stored_run_filter.h"
#include "views/kit/appearance.h"
#include "views/kit/chips.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/lazy_column.h"
#include "views/kit/popover_window_fitter.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"
#include "views/popover/list_sections.h"
#include "views/popover/menu_view.h"
#include "views/popover/overview_sections.h"
#include "views/popover/popover_frame.h"
#include "views/popover/queue_sections.h"
#include "views/popover/review_section.h"
#include "views/popover/runs_sections.h"
#include "views/popover/top_sections.h"
#include "views/popover/usage_section.h"
#include "views/window_host.h"

#include "../../control/await.h"
#include "../../control/scoped_environment.h"
#include "../views_test_support.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace tessaline {
namespace {

// Absolute, whatever folder the test runs in (a compiler cache may give
// __FILE__ relative to the build folder).
std::string sourceRoot() { return TESSA_SOURCE_DIR; }

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The status report the stand-in bot answers: three reviewed projects, the
// usage caps, and Codex windows.
constexpr const char* statusReport = R"({"config":{"gitlab":{"host":"gitlab.example.cz","projectPath":"group/app"},
"provider":"claude","daemon":{"maxReviewsPerDay":100,"usageCaps":{"fiveHourPct":80,"sevenDayPct":85}},
"accounts":[{"id":"gitlab-work","forge":"gitlab","host":"gitlab.example.cz","user":"jnovak"},
{"id":"github-oss","forge":"github","host":"github.com","user":"jnovak"}]},
"projects":[{"path":"group/app","key":"group/app","forge":"gitlab","host":"gitlab.example.cz","account":"gitlab-work","targetBranches":["main"]},
{"path":"group/lib","key":"group/lib","forge":"gitlab","host":"gitlab.example.cz","account":"gitlab-work","targetBranches":["main","develop"]},
{"path":"acme/api","key":"github.com/acme/api","forge":"github","host":"github.com","account":"github-oss","targetBranches":["main"]}],
"usageByProvider":{"codex":{"measuredAt":"2025-03-07T10:20:00.000Z","windows":[
{"kind":"fiveHour","durationMins":300,"usedPct":35,"resetsAt":"2025-03-07T13:00:00Z"},
{"kind":"weekly","durationMins":10080,"usedPct":71,"resetsAt":"2025-03-10T08:00:00Z"}]}}})";

std::string usageLine(int fiveHour, int sevenDay) {
    return R"({"ts":"2025-03-07T10:30:00.000Z","label":"tick","jobs":[{"iid":42,"project":"group/app"}],)"
           R"("before":{"fiveHourPct":)" +
           std::to_string(std::max(0, fiveHour - 6)) + R"(,"sevenDayPct":)" + std::to_string(std::max(0, sevenDay - 1)) +
           R"(,"fiveHourResetsAt":"2025-03-07T13:00:00Z","sevenDayResetsAt":"2025-03-10T08:00:00Z"},)"
           R"("after":{"fiveHourPct":)" +
           std::to_string(fiveHour) + R"(,"sevenDayPct":)" + std::to_string(sevenDay) +
           R"(,"fiveHourResetsAt":"2025-03-07T13:00:00Z","sevenDayResetsAt":"2025-03-10T08:00:00Z"}})" + "\n";
}

// The jobs of a state file run as this process, so the model keeps them.
std::string liveJobs(std::string text) {
    const std::string pid = std::to_string(::getpid());
    for (const char* old : {"4242", "4343"}) {
        for (auto at = text.find(old); at != std::string::npos; at = text.find(old)) text.replace(at, 4, pid);
    }
    return text;
}

class ListSectionsTest : public ::testing::Test {
protected:
    ListSectionsTest() {
        environment_.set("HOME", home());
        environment_.unset("XDG_CONFIG_HOME");
        environment_.unset("XDG_STATE_HOME");
        environment_.unset("TESSA_STANDIN_CALLS");
        environment_.set("PATH", sourceRoot() + "/testing/bin:/usr/bin:/bin");
        const std::string scenario = home() + "/scenario.json";
        writeText(scenario, std::string(R"({"commands":{"status":{"stdout":)") + statusReport + "}}}");
        environment_.set("TESSA_STANDIN_SCENARIO", scenario);
        std::filesystem::create_directories(home() + "/.config/tessaline");
        writeText(home() + "/.config/tessaline/config.json", "{}\n");
        defaults_ = std::make_shared<QSettings>(QString::fromStdString(home() + "/app-settings.ini"),
                                                QSettings::IniFormat);
        defaults_->setValue("repoPath", QString::fromStdString(sourceRoot() + "/testing/bot"));
        defaults_->setValue("nodePath", QString::fromStdString(sourceRoot() + "/testing/bin/node"));
        defaults_->setValue("agentLabel", "cz.test.tessaline");
    }
    ~ListSectionsTest() override {
        AppearanceMonitor::instance().force(Appearance::light);
        if (model_) testing::waitUntil([&] { return model_->report().has_value() || model_->reportError().has_value(); }, 30);
        model_.reset();
    }

    std::string home() const { return home_.path().toStdString(); }
    std::string state(const std::string& name) const { return home() + "/.local/state/tessaline/" + name; }
    std::string fixture(const std::string& name) const { return sourceRoot() + "/tests/fixtures/" + name; }

    // The bot's files of a busy morning (tests/fixtures/queue_lists).
    void writeTypicalFiles() {
        writeText(state("state.json"), liveJobs(readText(fixture("queue_lists/state.json"))));
        writeText(state("queue.json"), readText(fixture("queue_lists/queue.json")));
        writeText(state("runs.jsonl"), readText(fixture("queue_lists/runs.jsonl")));
        writeText(state("usage.jsonl"), usageLine(46, 52));
    }

    // 400 queue decisions and 400 runs of one morning, a title with markup
    // and bidi controls, a failed project, an over-cap 5-hour window.
    void writeManyRows() {
        std::string queue = R"({"generatedAt":"2025-03-07T10:00:00.000Z","decisions":[)";
        std::string runs;
        for (int i = 1; i <= 400; ++i) {
            if (i > 1) queue += ",";
            const std::string title =
                i == 3 ? R"(<b>Tučně?</b> \u202Eevil\u202C & spol.)" : "Úprava modulu " + std::to_string(i);
            queue += R"({"project":"group/app","iid":)" + std::to_string(1000 + i) + R"(,"author":"autor)" +
                     std::to_string(i % 7) + R"(","title":")" + title + R"(","action":")" +
                     (i % 5 == 0 ? "wait" : "go") + R"(","reason":"eligible"})";
            runs += R"({"project":"group/lib","iid":)" + std::to_string(2000 + i) + R"(,"outcome":")" +
                    (i % 9 == 0 ? "failed" : "posted") + R"(","recommendation":")" +
                    (i % 2 ? "APPROVE" : "HOLD") + R"(","title":"Běh )" + std::to_string(i) +
                    R"(","author":"eva","startedAt":"2025-03-07T0)" + std::to_string(i % 10) +
                    R"(:00:00.000Z","finishedAt":"2025-03-07T0)" + std::to_string(i % 10) +
                    R"(:05:00.000Z"})" + "\n";
        }
        queue += R"(],"errors":[{"project":"group/broken","message":"403 Forbidden: token expired"}]})";
        writeText(state("queue.json"), queue);
        writeText(state("runs.jsonl"), runs);
        writeText(state("state.json"), liveJobs(readText(fixture("queue_lists/state.json"))));
        writeText(state("usage.jsonl"), usageLine(97, 88));
    }

    // Has the model read the bot's files again and waits for the popover's
    // redraw; false when none came.
    static bool redrawnAfterReload(MenuView& menu, AppModel& model) {
        const int redraws = menu.redraws();
        model.reload();
        if (!testing::waitUntil([&] { return menu.redraws() > redraws; }, 10)) return false;
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // The popover shown on the queue tab of a 900 px high screen, with its
    // lists plugged in; its queue section.
    QueueSection* showQueueTab(MenuView& menu, AppModel& model) {
        plugListSections(menu, model);
        menu.setScreenHeight(900);
        menu.show();
        menu.selectTab(PopoverTab::queue);
        menu.refreshNow();
        QApplication::processEvents();
        return dynamic_cast<QueueSection*>(menu.sectionWidget(PopoverSection::queue));
    }

    AppModel& makeModel() {
        ModelServices services = ModelServices::desktop();
        services.now = [this] { return now_; };
        services.calendar = [] { return Calendar("UTC"); };
        services.defaults = defaults_;
        services.appVersion = "1.4.0";
        services.agentLoaded = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return false; };
        services.agentRunning = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return false; };
        services.launchctl = [](std::vector<std::string>) -> QCoro::Task<void> { co_return; };
        services.watchFolders = [](const std::vector<std::string>&, FolderChangeHandler) {
            return std::unique_ptr<FolderWatch>();
        };
        services.quit = [] {};
        model_ = std::make_unique<AppModel>(std::move(services));
        EXPECT_TRUE(testing::waitUntil([&] { return model_->report().has_value(); }, 30)) << model_->reportError().value_or("");
        return *model_;
    }

    // The sections of one tab stacked in a 388-pixel column (the popover's
    // width less its insets), refreshed from the model.
    struct Page {
        QWidget widget;
        QVBoxLayout* layout = new QVBoxLayout(&widget);
        Page() {
            layout->setContentsMargins(16, 2, 16, 14);
            layout->setSpacing(0);
            widget.setFixedWidth(420);
        }
        template <class Section> Section* add(Section* section) {
            layout->addWidget(section);
            return section;
        }
    };

    void picture(Page& page, const QString& name) {
        page.layout->addStretch(1);
        // Shown offscreen, so the sections get their real width before they are drawn.
        page.widget.show();
        QApplication::processEvents();
        for (const auto appearance : {Appearance::light, Appearance::dark}) {
            AppearanceMonitor::instance().force(appearance);
            page.widget.adjustSize();
            QApplication::processEvents();
            const QImage image = testing::render(page.widget, appearance, {420, page.widget.sizeHint().height()},
                                                 Theme::panel().resolve(appearance));
            testing::savePicture(image, name + (appearance == Appearance::dark ? "-dark" : "-light"));
        }
        AppearanceMonitor::instance().force(Appearance::light);
    }

    QTemporaryDir home_;
    testing::ScopedEnvironment environment_;
    std::shared_ptr<QSettings> defaults_;
    Date now_ = *ISODate::parse("2025-03-07T10:40:00Z");
    std::unique_ptr<AppModel> model_;
};

TEST_F(ListSectionsTest, WithNothingToShowTheSectionsTakeNoSpace) {
    auto& model = makeModel();
    JobsSection jobs(model);
    HumanReviewSection human(model);
    ProblemsSection problems(model);
    RereviewSection rereview(model);
    jobs.refresh({});
    human.refresh({});
    problems.refresh({});
    rereview.refresh({});
    EXPECT_TRUE(jobs.isHidden());
    EXPECT_TRUE(human.isHidden());
    EXPECT_TRUE(problems.isHidden());
    EXPECT_TRUE(rereview.isHidden());

    QueueSection queue(model);
    queue.refresh({});
    EXPECT_FALSE(queue.isHidden());
    EXPECT_EQ(queue.noteCaption()->text(), "Bot zatím nezapsal žádný tick (queue.json).");
}

TEST_F(ListSectionsTest, OverviewRowsAreKeptByKeyAcrossReloads) {
    writeTypicalFiles();
    auto& model = makeModel();
    JobsSection jobs(model);
    jobs.refresh({});
    ASSERT_EQ(jobs.rows().size(), 2u);
    JobRow* first = jobs.rows().rows()[0];
    EXPECT_EQ(first->header()->number()->text(), "!42");
    EXPECT_EQ(jobs.rows().rows()[1]->authorLine()->plainText().left(6), "Zdeněk");

    model.reload();
    jobs.refresh({});
    EXPECT_EQ(jobs.rows().rows()[0], first);
    EXPECT_EQ(jobs.rows().madeCount(), 2u);
    jobs.refresh(MRSearch("Zdeněk"));
    ASSERT_EQ(jobs.rows().size(), 1u);
    jobs.refresh(MRSearch("nikdo"));
    EXPECT_TRUE(jobs.isHidden());
}

TEST_F(ListSectionsTest, QueueRowsKeepOneDetailLineSixteenPixelsIn) {
    writeTypicalFiles();
    auto& model = makeModel();
    const QString author = QStringLiteral("velmi.dlouhe.jmeno.autora.ktere.se.nevejde.na.jeden.radek");
    QueueSection queue(model);
    queue.refresh({});
    RereviewSection rereview(model);
    rereview.refresh({});
    JobsSection jobs(model);
    jobs.refresh({});
    ASSERT_FALSE(queue.rows().empty());
    ASSERT_FALSE(rereview.rows().empty());
    ASSERT_FALSE(jobs.rows().empty());

    const struct {
        const char* list;
        MRRow* row;
        int lines;
    } cases[] = {
        {"queue", queue.rows().rows().front(), 1},
        {"re-review", rereview.rows().rows().front(), 1},
        {"running", jobs.rows().rows().front(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.row->authorLine()->lines(), c.lines);
        AuthorLine probe(author, author, Theme::ink3(), c.row->authorLine()->lines());
        EXPECT_EQ(probe.visibleLines(120).size(), std::size_t(c.lines));
    }

    // Queue rows: the second line starts 16 px in also after the running
    // dot, and names another project in plain ink3 text, not a chip.
    QueueRow* running = nullptr;
    QueueRow* other = nullptr;
    for (QueueRow* row : queue.rows().rows()) {
        if (row->plan().iid == 42) running = row;
        if (row->plan().project == "group/lib") other = row;
    }
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->lines()->linesLayout()->indent(), 16);
    EXPECT_EQ(jobs.rows().rows().front()->lines()->linesLayout()->indent(), 22);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->detail()->chip(), nullptr);
    // The name keeps its own width: the middle dot follows it at 4 px.
    other->resize(388, 60);
    other->show();
    QApplication::processEvents();
    EXPECT_EQ(other->detail()->plainProject()->width(), other->detail()->plainProject()->sizeHint().width());
    ASSERT_NE(other->detail()->plainProject(), nullptr);
    EXPECT_EQ(other->detail()->plainProject()->accessibleName().toStdString(),
              model.projectScope().chip(std::string("group/lib")).value_or(""));
}

TEST_F(ListSectionsTest, WindowTitlesShrinkToFitTheirColumn) {
    auto& model = makeModel();
    const struct {
        ProviderUsage::Window::Kind kind;
        std::optional<std::int64_t> minutes;
        const char* title;
        bool shrinks;
        bool capMenu;
    } cases[] = {
        {ProviderUsage::Window::Kind::fiveHour, 300, "5h okno", false, true},
        {ProviderUsage::Window::Kind::weekly, 10080, "Týden", false, true},
        {ProviderUsage::Window::Kind::other, 1440, "Den", false, false},
        {ProviderUsage::Window::Kind::other, 20160, "Okno 14 dní", true, false},
        {ProviderUsage::Window::Kind::other, 1234567, "Okno 1234567 min", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ProviderUsage::Window window;
        window.kind = c.kind;
        window.durationMins = c.minutes;
        window.usedPct = 40;
        const auto plan = windowRow(window, Provider::claude, model.report(), false, now_, std::nullopt, {}, now_,
                                    Calendar("UTC"));
        ASSERT_EQ(plan.title, c.title);
        WindowRow row(model);
        row.display(plan);
        const QString title = QString::fromUtf8(c.title);
        const double pixels = kitFontPixels(row.titleBlock()->font());
        EXPECT_DOUBLE_EQ(pixels, WindowRow::titlePixels(title));
        if (c.shrinks) {
            EXPECT_LT(pixels, 12.5);
            EXPECT_GE(pixels, 12.5 * 0.85);
            // It fits once shrunk, unless even 0.85 of the size is too wide.
            if (pixels > 12.5 * 0.85) EXPECT_LE(QFontMetricsF(kitFont(pixels)).horizontalAdvance(title), 64.5);
        } else {
            EXPECT_DOUBLE_EQ(pixels, 12.5);
        }
        // A window of another kind has no cap to set; its column stays.
        EXPECT_EQ(plan.capMenu.has_value(), c.capMenu);
    }
}

TEST_F(ListSectionsTest, RunningRowsTellTheirAgeAtTheCurrentTime) {
    writeTypicalFiles();
    auto& model = makeModel();
    JobsSection jobs(model);
    jobs.refresh({});
    ASSERT_FALSE(jobs.rows().empty());
    EXPECT_EQ(jobs.rows().rows()[0]->trailingText()->text(), "od 10:20 · 20 min");
    // Five minutes on, before the periodic pass moves the model's clock.
    now_ += std::chrono::minutes(5);
    ASSERT_EQ(model.clock(), *ISODate::parse("2025-03-07T10:40:00Z"));
    jobs.refresh({});
    EXPECT_EQ(jobs.rows().rows()[0]->trailingText()->text(), "od 10:20 · 25 min");
}

TEST_F(ListSectionsTest, TheTypedNumberAndItsFocusSurviveARefresh) {
    writeTypicalFiles();
    auto& model = makeModel();
    ReviewSection review(model);
    review.refresh();
    review.show();
    QLineEdit* editor = review.numberField()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, "!42");
    EXPECT_EQ(review.plan().iid, 42);
    EXPECT_FALSE(review.startButton()->isEnabled()) << "!42 runs already";
    EXPECT_EQ(review.blockedCaption()->text().toStdString(),
              model.projectScope().isolatedMr(42, "group/app") + " už běží.");
    model.reload();
    review.refresh();
    EXPECT_EQ(editor->text(), "!42");
    EXPECT_EQ(review.numberField()->editor(), editor);
}

TEST_F(ListSectionsTest, RunsTabStoresItsFilterAndTheVisit) {
    writeTypicalFiles();
    auto& model = makeModel();
    StoredRunFilter stored(*defaults_);
    RunsSection runs(model, stored);
    runs.refresh({});
    EXPECT_FALSE(defaults_->contains("runsSeenAt"));
    runs.resize(388, 600);
    runs.show();
    // The visit is kept by the store until it is saved.
    EXPECT_GT(stored.seenAt(), 0);
    EXPECT_FALSE(defaults_->contains("runsSeenAt"));
    stored.saveSeenAt();
    EXPECT_EQ(defaults_->value("runsSeenAt").toDouble(), stored.seenAt());
    ASSERT_TRUE(runs.filterBar()->projectMenu());
    runs.filterBar()->pill(2)->click();
    EXPECT_EQ(defaults_->value("runsKinds").toString(), "problem");
    EXPECT_TRUE(runs.filterBar()->pill(2)->isChecked());
    runs.resize(700, 600);
    QApplication::processEvents();
    EXPECT_TRUE(runs.filterBar()->isOneRow());
    runs.resize(200, 600);
    QApplication::processEvents();
    EXPECT_FALSE(runs.filterBar()->isOneRow());
}

// The visit of the runs tab, renewed by every change of the runs while the
// tab shows, stays in memory: a redraw writes no file. The popover writes it
// when it closes.
TEST_F(ListSectionsTest, ARedrawWritesNoFileAndClosingThePopoverWritesTheVisit) {
    writeTypicalFiles();
    auto& model = makeModel();
    StoredRunFilter& stored = StoredRunFilter::of(model);
    stored.setTab(PopoverTab::runs);
    defaults_->sync();
    const QString file = defaults_->fileName();
    const auto written = [&] {
        QFile ini(file);
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    };
    const auto stamp = [&] { return QFileInfo(file).lastModified(); };
    MenuView menu(model, WindowHost::none());
    plugListSections(menu, model);
    menu.show();
    menu.refreshNow();
    QCoreApplication::sendPostedEvents();
    const double seen = stored.seenAt();
    EXPECT_GT(seen, 0) << "the runs tab was seen";
    const QByteArray before = written();
    const QDateTime beforeStamp = stamp();
    EXPECT_FALSE(before.contains("runsSeenAt"));

    // A new run while the tab shows: the visit is renewed in memory only.
    now_ += std::chrono::minutes(1);
    std::ofstream(state("runs.jsonl"), std::ios::app)
        << R"({"id":"novy","project":"group/app","iid":77,"outcome":"posted","startedAt":"2025-03-07T10:40:00.000Z","finishedAt":"2025-03-07T10:45:00.000Z"})"
        << "\n";
    ASSERT_TRUE(redrawnAfterReload(menu, model));
    EXPECT_GE(stored.seenAt(), seen);
    EXPECT_TRUE(written() == before && stamp() == beforeStamp) << "no settings were written by the redraws";

    // Closed: written at once.
    menu.hide();
    const QByteArray after = written();
    ASSERT_TRUE(after.contains("runsSeenAt")) << after.toStdString();
    const QString copy = QString::fromStdString(home() + "/copy.ini");
    QFile::copy(file, copy);
    EXPECT_EQ(QSettings(copy, QSettings::IniFormat).value("runsSeenAt").toDouble(), stored.seenAt());
}

// What the popover works out from the runs (the re-review candidates, the
// runs tab's count and dot) is kept between drawings, and follows each new
// run: a settled run of a candidate's new head takes it off the list, on the
// queue tab and in the count of the queue tab seen from another tab.
TEST_F(ListSectionsTest, WhatIsKeptFromTheRunsFollowsEachNewRun) {
    writeTypicalFiles();
    auto& model = makeModel();
    MenuView menu(model, WindowHost::none());
    ASSERT_NE(showQueueTab(menu, model), nullptr);
    const auto candidates = [&] {
        std::vector<std::string> ids;
        for (const RereviewCandidate& candidate : menu.plan().lists.rereviews) ids.push_back(candidate.id());
        return ids;
    };
    const auto addRun = [&](const std::string& line) {
        std::ofstream(state("runs.jsonl"), std::ios::app) << line << "\n";
        ASSERT_TRUE(redrawnAfterReload(menu, model));
    };
    const std::vector<std::string> before = candidates();
    ASSERT_NE(std::find(before.begin(), before.end(), "group/lib!1234"), before.end());
    const auto runsCount = menu.plan().counts[PopoverTab::runs];
    ASSERT_TRUE(runsCount.has_value());
    // The morning's failed runs were not seen yet; then the runs tab was seen
    // after the last of them (11:06).
    EXPECT_TRUE(menu.plan().runsDot);
    StoredRunFilter::of(model).setSeenAt(double(std::chrono::duration_cast<std::chrono::seconds>(
                                              (now_ + std::chrono::minutes(30)).time_since_epoch()).count()));
    menu.refreshNow();
    EXPECT_FALSE(menu.plan().runsDot);

    // 1234's new head "cccc" is reviewed.
    addRun(R"({"id":"r1234","project":"group/lib","iid":1234,"headSha":"cccc","outcome":"posted","startedAt":"2025-03-07T10:31:00.000Z","finishedAt":"2025-03-07T10:35:00.000Z"})");
    std::vector<std::string> expected = before;
    std::erase(expected, "group/lib!1234");
    EXPECT_EQ(candidates(), expected);
    EXPECT_EQ(menu.plan().counts[PopoverTab::runs], *runsCount + 1);

    // group/lib!12's review ends after the queue was made: its row says so,
    // until a newer queue is made.
    const auto finishedHelp = [&]() -> std::optional<std::string> {
        auto* queue = dynamic_cast<QueueSection*>(menu.sectionWidget(PopoverSection::queue));
        if (!queue) return std::nullopt;
        for (const QueueRow* row : queue->rows().rows())
            if (row->plan().iid == 12 && row->plan().project == "group/lib") return row->plan().trailingHelp;
        return std::nullopt;
    };
    ASSERT_EQ(finishedHelp(), "");
    addRun(R"({"id":"r12","project":"group/lib","iid":12,"headSha":"1313","outcome":"posted","startedAt":"2025-03-07T10:32:00.000Z","finishedAt":"2025-03-07T10:34:00.000Z"})");
    EXPECT_EQ(finishedHelp(), std::string(Labels::queueFinishedHelp));
    std::string queueText = readText(state("queue.json"));
    const std::string made = "2025-03-07T10:00:00.000Z";
    queueText.replace(queueText.find(made), made.size(), "2025-03-07T10:35:00.000Z");
    writeText(state("queue.json"), queueText);
    ASSERT_TRUE(redrawnAfterReload(menu, model));
    EXPECT_EQ(finishedHelp(), "");

    // A failed run after the visit lights the dot.
    addRun(R"({"id":"f42","project":"group/app","iid":42,"outcome":"failed","startedAt":"2025-03-07T11:15:00.000Z","finishedAt":"2025-03-07T11:20:00.000Z","error":"pass1 failed"})");
    EXPECT_TRUE(menu.plan().runsDot);
    EXPECT_EQ(menu.plan().counts[PopoverTab::runs], *runsCount + 3);

    // From the runs tab the queue tab only counts: 112 is a draft, listed on
    // the queue tab for its re-review alone, until its head "dddd" is reviewed.
    menu.selectTab(PopoverTab::runs);
    menu.refreshNow();
    const auto queueCount = menu.plan().counts[PopoverTab::queue];
    ASSERT_TRUE(queueCount.has_value());
    addRun(R"({"id":"r112","project":"group/app","iid":112,"headSha":"dddd","outcome":"shadow","startedAt":"2025-03-07T10:37:00.000Z","finishedAt":"2025-03-07T10:39:00.000Z"})");
    EXPECT_EQ(menu.plan().counts[PopoverTab::queue], *queueCount - 1);
}

TEST_F(ListSectionsTest, PicturesOfTheTabs) {
    writeTypicalFiles();
    auto& model = makeModel();
    {
        Page page;
        page.add(new ProblemsSection(model))->refresh({});
        page.add(new JobsSection(model))->refresh({});
        page.add(new HumanReviewSection(model))->refresh({});
        page.add(new WatchSection(model))->refresh();
        page.add(new UsageSection(model, *defaults_))->refresh();
        page.add(new ReviewSection(model))->refresh();
        picture(page, "popover-lists-overview");
    }
    {
        Page page;
        page.add(new ProblemsSection(model))->refresh({});
        page.add(new RunsSection(model, StoredRunFilter::of(model)))->refresh({});
        picture(page, "popover-lists-runs");
    }
    {
        Page page;
        page.add(new QueueSection(model))->refresh({});
        page.add(new RereviewSection(model))->refresh({});
        page.add(new ReviewSection(model))->refresh();
        picture(page, "popover-lists-queue");
    }
}

TEST_F(ListSectionsTest, PluggedIntoThePopover) {
    writeTypicalFiles();
    auto& model = makeModel();
    const struct {
        PopoverTab tab;
        const char* name;
    } tabs[] = {{PopoverTab::overview, "popover-lists-menu-overview"},
                {PopoverTab::runs, "popover-lists-menu-runs"},
                {PopoverTab::queue, "popover-lists-menu-queue"}};
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        // The popover is made in the appearance it is drawn in.
        AppearanceMonitor::instance().force(appearance);
        MenuView menu(model, WindowHost::none());
        plugListSections(menu, model);
        menu.setScreenHeight(1400);
        menu.show();
        for (const auto& tab : tabs) {
            menu.selectTab(tab.tab);
            menu.refreshNow();
            QApplication::processEvents();
            menu.adjustSize();
            QApplication::processEvents();
            const QImage image = testing::render(menu, appearance, {MenuView::width, menu.sizeHint().height()},
                                                 Theme::panel().resolve(appearance));
            testing::savePicture(image, QString::fromLatin1(tab.name) +
                                            (appearance == Appearance::dark ? "-dark" : "-light"));
            if (tab.tab == PopoverTab::runs) {
                // The filter bar's menus and pills are in the bar and drawn.
                auto* runs = dynamic_cast<RunsSection*>(menu.sectionWidget(PopoverSection::runs));
                ASSERT_NE(runs, nullptr);
                RunFilterBar* bar = runs->filterBar();
                const QImage drawn = bar->grab().toImage();
                for (QWidget* chip :
                     {static_cast<QWidget*>(bar->projectMenu()), static_cast<QWidget*>(bar->periodMenu()),
                      static_cast<QWidget*>(bar->pill(0))}) {
                    ASSERT_NE(chip, nullptr);
                    EXPECT_TRUE(bar->isAncestorOf(chip));
                    EXPECT_TRUE(chip->isVisible());
                    const QRect at(chip->mapTo(bar, QPoint(0, 0)), chip->size());
                    std::set<QRgb> colours;
                    for (int y = at.top(); y <= at.bottom(); ++y)
                        for (int x = at.left(); x <= at.right(); ++x)
                            colours.insert(drawn.pixel(x, y));
                    EXPECT_GT(colours.size(), 2u) << chip->metaObject()->className() << " is not drawn";
                }
            }
        }
        auto* jobs = dynamic_cast<JobsSection*>(menu.sectionWidget(PopoverSection::jobs));
        ASSERT_NE(jobs, nullptr);
        menu.selectTab(PopoverTab::overview);
        menu.refreshNow();
        EXPECT_EQ(jobs->rows().size(), 2u);
    }
    AppearanceMonitor::instance().force(Appearance::light);
}

TEST_F(ListSectionsTest, ACapChoiceTheBotRefusesLeavesTheReportsValueChecked) {
    writeTypicalFiles();
    auto& model = makeModel();
    MenuView menu(model, WindowHost::none());
    plugListSections(menu, model);
    menu.show();
    menu.selectTab(PopoverTab::overview);
    menu.refreshNow();
    QApplication::processEvents();
    struct Case {
        const char* menu;
        QString label;  // the report's value
        QString choice; // what the bot refuses
    };
    // A usage window's chip and the header's daily cap.
    const std::vector<Case> cases{{"5h okno", QStringLiteral("strop 80 %"), QStringLiteral("90 %")},
                                  {"za den", QStringLiteral("strop 100/den"), QStringLiteral("200/den")}};
    for (const Case& c : cases) {
        // The bot refuses every configuration, with a reason of this case.
        const std::string problem = std::string("refused for ") + c.menu;
        writeText(home() + "/scenario.json", std::string(R"({"commands":{"status":{"stdout":)") + statusReport +
                                                 R"(},"config validate":{"stdout":"{\"ok\":false,\"configFound\":true,)"
                                                 R"(\"problems\":[\")" + problem + R"(\"]}\n","exit":1}}})");
        CapMenu* cap = nullptr;
        for (CapMenu* found : menu.findChildren<CapMenu*>())
            if (found->label() == c.label) cap = found;
        ASSERT_NE(cap, nullptr) << c.menu;
        // The entries checked, joined by "|".
        const auto checked = [&] {
            QStringList texts;
            for (QAction* action : cap->menu()->actions())
                if (action->isChecked()) texts << action->text();
            return texts.join(u'|').toStdString();
        };
        const std::string current = c.label.mid(QStringLiteral("strop ").size()).toStdString();
        EXPECT_EQ(checked(), current) << c.menu;
        QAction* choice = nullptr;
        for (QAction* action : cap->menu()->actions())
            if (action->text() == c.choice) choice = action;
        ASSERT_NE(choice, nullptr) << c.menu;
        choice->trigger();
        ASSERT_TRUE(testing::waitUntil(
            [&] { return model.notice() && model.notice()->find(problem) != std::string::npos; }, 30))
            << c.menu << ": " << model.notice().value_or("");
        menu.refreshNow();
        QApplication::processEvents();
        EXPECT_EQ(cap->label().toStdString(), c.label.toStdString()) << c.menu;
        EXPECT_EQ(checked(), current) << c.menu << ": the menu shows the report's value";
    }
}

TEST_F(ListSectionsTest, PicturesOfEdgeStates) {
    // Many rows, an over-cap 5-hour window, hostile texts.
    writeManyRows();
    auto& model = makeModel();
    {
        Page page;
        auto* usage = page.add(new UsageSection(model, *defaults_));
        usage->refresh();
        picture(page, "popover-lists-usage-over-cap");
    }
    {
        Page page;
        auto* section = page.add(new QueueSection(model));
        section->refresh({});
        EXPECT_EQ(section->rows().size(), popoverRowLimit);
        page.add(new RereviewSection(model))->refresh({});
        picture(page, "popover-lists-queue-many");
    }
    {
        Page page;
        page.add(new RunsSection(model, StoredRunFilter::of(model)))->refresh({});
        picture(page, "popover-lists-runs-many");
    }
}

TEST_F(ListSectionsTest, LongListsMakeTheirRowsAsTheyComeIntoSight) {
    writeManyRows();
    auto& model = makeModel();
    MenuView menu(model, WindowHost::none());
    QueueSection* queue = showQueueTab(menu, model);
    ASSERT_NE(queue, nullptr);
    LazyColumn* column = queue->rows().column();
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(queue->rows().size(), popoverRowLimit);
    const std::size_t madeFirst = queue->rows().rows().size();
    EXPECT_GT(madeFirst, 5u);
    EXPECT_LT(madeFirst, 60u);
    QWidget* first = column->rowWidget(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(column->rowWidget(int(popoverRowLimit) - 1), nullptr);
    EXPECT_TRUE(menu.frame()->body()->scrolls());

    // A redraw keeps the rows made, in place.
    menu.setSearchText({});
    menu.refreshNow();
    QApplication::processEvents();
    EXPECT_EQ(column->rowWidget(0), first);
    EXPECT_EQ(queue->rows().rows().size(), madeFirst);

    // Shift+Tab from below the list reaches its last row, not the last row
    // made so far.
    QApplication::setActiveWindow(&menu);
    QWidget* below = nullptr;
    for (QWidget* widget : column->rowWidget(int(madeFirst) - 1)->findChildren<QWidget*>())
        if (widget->focusPolicy() & Qt::TabFocus) below = widget;
    ASSERT_NE(below, nullptr);
    do {
        below = below->nextInFocusChain();
    } while (below != &menu &&
             (column->isAncestorOf(below) || !(below->focusPolicy() & Qt::TabFocus) || !below->isVisible() ||
              !below->isEnabled()));
    ASSERT_NE(below, &menu);
    below->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(below->hasFocus());
    QTest::keyClick(below, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    QWidget* lastRow = column->rowWidget(int(popoverRowLimit) - 1);
    ASSERT_NE(lastRow, nullptr);
    EXPECT_TRUE(lastRow->isAncestorOf(QApplication::focusWidget()) || lastRow == QApplication::focusWidget());
    EXPECT_FALSE(lastRow->visibleRegion().isEmpty());

    // Scrolled to the list's end (its height changes as rows are made), the
    // last rows are made and shown where the body looks.
    ScrollWhenTall* body = menu.frame()->body();
    QScrollBar* bar = body->verticalScrollBar();
    for (int step = 0; step < 20 && !column->rowWidget(int(popoverRowLimit) - 1); ++step) {
        const int end = column->mapTo(body->widget(), QPoint(0, column->height())).y();
        bar->setValue(end - body->viewport()->height() / 2);
        QApplication::processEvents();
    }
    QWidget* last = column->rowWidget(int(popoverRowLimit) - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->visibleRegion().isEmpty());
    EXPECT_LT(queue->rows().rows().size(), popoverRowLimit);
    EXPECT_EQ(column->rowWidget(0), first);

    // A search down to a few rows makes them all at once.
    menu.setSearchText(QStringLiteral("modulu 399"));
    menu.refreshNow();
    QApplication::processEvents();
    ASSERT_GT(queue->rows().size(), 0u);
    ASSERT_LE(queue->rows().size(), lazyListFrom);
    EXPECT_EQ(queue->rows().rows().size(), queue->rows().size());
}

// A new queue.json with one title changed: the queue shows it in that row
// alone, makes no row and keeps every row it had.
TEST_F(ListSectionsTest, ARedrawAfterOneChangeShowsItInItsRowAlone) {
    writeManyRows();
    auto& model = makeModel();
    MenuView menu(model, WindowHost::none());
    QueueSection* queue = showQueueTab(menu, model);
    ASSERT_NE(queue, nullptr);
    const std::vector<QueueRow*> made = queue->rows().rows();
    ASSERT_GT(made.size(), 2u);
    const std::size_t madeCount = queue->rows().madeCount();
    const std::size_t reshown = queue->rows().reshownCount();
    const QString second = made[1]->plan().title ? QString::fromStdString(*made[1]->plan().title) : QString();
    ASSERT_EQ(second, "Úprava modulu 2");

    std::string text = readText(state("queue.json"));
    const std::string from = "\"Úprava modulu 2\"";
    text.replace(text.find(from), from.size(), "\"Úprava modulu 2 (nová)\"");
    writeText(state("queue.json"), text);
    ASSERT_TRUE(redrawnAfterReload(menu, model));
    QApplication::processEvents();
    EXPECT_EQ(made[1]->plan().title, "Úprava modulu 2 (nová)");
    EXPECT_EQ(queue->rows().rows(), made);
    EXPECT_EQ(queue->rows().madeCount(), madeCount);
    EXPECT_EQ(queue->rows().reshownCount(), reshown + 1);
}

TEST_F(ListSectionsTest, PicturesOfAFailedAndAnEmptyQueue) {
    writeText(state("queue.json"), "{\"decisions\": [");
    auto& model = makeModel();
    Page page;
    auto* queue = page.add(new QueueSection(model));
    queue->refresh({});
    EXPECT_FALSE(queue->errorText()->isHidden());
    page.add(new RereviewSection(model))->refresh({});
    page.add(new RunsSection(model, StoredRunFilter::of(model)))->refresh({});
    page.add(new UsageSection(model, *defaults_))->refresh();
    picture(page, "popover-lists-failed-and-empty");
}

// Titles, authors, project names and messages holding direction controls:
// the lists draw them isolated, and what assistive technologies read of
// every row, chip, menu item and help is the plain text.
TEST_F(ListSectionsTest, AccessibleNamesAndDescriptionsHoldNoIsolationMarks) {
    // JSON escapes: an override, an isolate left open, a right-to-left word.
    const std::string hostile = R"(\u202Ezlý\u2066\u05D0)";
    const auto spoil = [&](std::string text) {
        for (const std::string from : {"jana.novakova", "Oprava přihlášení přes SSO", "group/lib", "Zdeněk",
                                       "403 Forbidden", "diff too large", "Refaktor fronty", "petr"}) {
            const std::string to =
                from.find('/') != std::string::npos ? "group/" + hostile + "lib" : from + hostile;
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        return text;
    };
    writeText(home() + "/scenario.json", R"({"commands":{"status":{"stdout":)" + spoil(statusReport) + "}}}");
    writeText(state("state.json"), liveJobs(spoil(readText(fixture("queue_lists/state.json")))));
    // And a title made only of direction controls and a line break: nothing
    // to read, so no tooltip may stand in for its empty description.
    std::string queueFile = spoil(readText(fixture("queue_lists/queue.json")));
    const std::string decisions = R"("decisions": [)";
    ASSERT_NE(queueFile.find(decisions), std::string::npos);
    queueFile.insert(queueFile.find(decisions) + decisions.size(),
                     R"({ "project": "group/app", "iid": 205, "author": "eva", "title": "\u202E\u2066\n",
                          "action": "go", "reason": "eligible" },)");
    writeText(state("queue.json"), queueFile);
    // Its failed run, whose error holds nothing to read after its lead-in:
    // the row reads its lines and help without the blank parts' marks. And
    // one whose error's detail is only blanks, under a title with a control
    // between two spaces.
    writeText(state("runs.jsonl"),
              spoil(readText(fixture("queue_lists/runs.jsonl"))) +
                  R"({"project":"group/app","iid":205,"author":"eva","title":"\u202E\u2066\n","outcome":"failed",)"
                  R"("startedAt":"2025-03-07T11:10:00.000Z","finishedAt":"2025-03-07T11:11:00.000Z",)"
                  R"("error":"pass1 failed: \u202E\u2066\n"})" "\n" +
                  R"({"project":"group/app","iid":206,"author":"eva","title":"Oprava \u202E přihlášení",)"
                  R"("outcome":"failed","startedAt":"2025-03-07T11:08:00.000Z",)"
                  R"("finishedAt":"2025-03-07T11:09:00.000Z","error":"pass1 failed:  \t"})" "\n");
    writeText(state("usage.jsonl"), usageLine(46, 52));
    auto& model = makeModel();
    ASSERT_TRUE(model.projectScope().isMultiple());
    Page page;
    page.add(new ProblemsSection(model))->refresh({});
    page.add(new JobsSection(model))->refresh({});
    page.add(new HumanReviewSection(model))->refresh({});
    page.add(new WatchSection(model))->refresh();
    page.add(new RunsSection(model, StoredRunFilter::of(model)))->refresh({});
    auto* queue = page.add(new QueueSection(model));
    queue->refresh({});
    page.add(new RereviewSection(model))->refresh({});
    auto* review = page.add(new ReviewSection(model));
    review->refresh();
    page.widget.show();
    QApplication::processEvents();
    // The texts are there, drawn with their marks.
    const QList<QueueFailureRow*> failures = queue->findChildren<QueueFailureRow*>();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_TRUE(failures.back()->text().contains(QChar(0x2068)));
    const QList<QMenu*> menus = review->findChildren<QMenu*>();
    ASSERT_FALSE(menus.isEmpty());
    ASSERT_FALSE(menus.front()->actions().isEmpty());
    const QStringList marked = testing::namesNotPlain(&page.widget);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral("\n")).toStdString();
    // The failed run of !205 reads its lines as sentences: the lead-in of its
    // error, left with nothing after it, ends one; the blank title of the
    // help is left out.
    int failedRows = 0;
    for (const MRLink* link : page.widget.findChildren<MRLink*>()) {
        if (link->iid() != 205 || !link->accessibleDescription().contains(QStringLiteral("Průchod"))) continue;
        ++failedRows;
        EXPECT_TRUE(link->accessibleDescription().endsWith(
            QStringLiteral("eva · 1 min. Průchod 1 selhal. Klik: detail MR · Ctrl+klik: otevřít v prohlížeči")))
            << link->accessibleDescription().toStdString();
    }
    EXPECT_GT(failedRows, 0);
    // The other reads its title and the click's help as two sentences, with
    // one space where the control stood.
    int blankDetailRows = 0;
    for (const MRLink* link : page.widget.findChildren<MRLink*>()) {
        if (link->iid() != 206 || !link->accessibleDescription().contains(QStringLiteral("Průchod")))
            continue;
        ++blankDetailRows;
        EXPECT_TRUE(link->accessibleDescription().endsWith(QStringLiteral(
            "eva · 1 min. Průchod 1 selhal. Oprava přihlášení. Klik: detail MR · Ctrl+klik: otevřít v "
            "prohlížeči")))
            << link->accessibleDescription().toStdString();
    }
    EXPECT_GT(blankDetailRows, 0);
    picture(page, "popover-lists-hostile");
}

TEST_F(ListSectionsTest, AReviewMenuRedrawnWithOneItemChangedChangesThatItemInPlace) {
    writeTypicalFiles();
    auto& model = makeModel();
    ReviewMenu menu(model);
    ReviewMenuPlan plan;
    plan.title = "Moje MR";
    plan.enabled = true;
    plan.allLabel = "Zkontrolovat všechny (2)";
    plan.allEnabled = true;
    for (int i = 1; i <= 3; ++i)
        plan.items.push_back(
            {"group/app!" + std::to_string(i), "!" + std::to_string(i) + "  MR", true, i, "group/app"});
    plan.more = "… a ještě 2 řádky";
    menu.apply(plan);
    const QList<QAction*> before = menu.menu()->actions();
    ASSERT_EQ(before.size(), 6); // all, separator, three items, the more line
    EXPECT_EQ(before[3]->text(), "!2  MR");

    ReviewMenuPlan changed = plan;
    changed.items[1].label = "!2  R&D · běží";
    changed.items[1].enabled = false;
    changed.allLabel = "Zkontrolovat všechny (1)";
    menu.apply(changed);
    EXPECT_EQ(menu.menu()->actions(), before) << "the same actions, changed in place";
    EXPECT_EQ(before[3]->text(), "!2  R&&D · běží");
    EXPECT_FALSE(before[3]->isEnabled());
    EXPECT_TRUE(before[2]->isEnabled());
    EXPECT_EQ(before[0]->text(), "Zkontrolovat všechny (1)");

    // Another number of items builds the menu anew.
    changed.items.pop_back();
    menu.apply(changed);
    const QList<QAction*> after = menu.menu()->actions();
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after[3]->text(), "!2  R&&D · běží");
    EXPECT_EQ(after[4]->text(), "… a ještě 2 řádky");
    EXPECT_FALSE(after[4]->isEnabled());
}


TEST_F(ListSectionsTest, RowsWhoseLinesWrapAreNeverCut) {
    writeTypicalFiles();
    auto& model = makeModel();
    MenuView menu(model, WindowHost::none());
    plugListSections(menu, model);
    PopoverWindowFitter fitter(&menu, &menu);
    fitter.setScreenSource([](const QWidget&) { return FitterScreen{QRect(0, 0, 1920, 1400), 1.0}; });
    menu.show();
    // The tall screen given here, not the offscreen one the window's moves
    // would make the popover take again.
    delete menu.window()->findChild<QObject*>(QStringLiteral("menuFrameWatcher"), Qt::FindDirectChildrenOnly);
    menu.setScreenHeight(1400);
    auto* problems = dynamic_cast<ProblemsSection*>(menu.sectionWidget(PopoverSection::problems));
    ASSERT_NE(problems, nullptr);
    // Every row wholly inside its section, the section inside the body, the
    // body showing all of it; nothing anywhere shorter than it needs.
    auto expectWhole = [&](const QString& name, std::size_t rows) {
        menu.refreshNow();
        QApplication::processEvents();
        fitter.fitWindow();
        QApplication::processEvents();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(problems->rows().size(), rows);
        QWidget* viewport = menu.frame()->body()->viewport();
        EXPECT_FALSE(menu.frame()->body()->scrolls());
        for (MRRow* row : problems->rows().rows()) {
            const QRect inSection(row->mapTo(problems, QPoint(0, 0)), row->size());
            EXPECT_TRUE(problems->rect().contains(inSection)) << testing::describe(row);
            EXPECT_GE(row->height(), row->heightForWidth(row->width())) << testing::describe(row);
            const QRect inBody(row->mapTo(viewport, QPoint(0, 0)), row->size());
            EXPECT_TRUE(viewport->rect().contains(inBody)) << testing::describe(row);
        }
        std::string cut;
        for (const std::string& line : testing::clippedWidgets(menu)) cut += line + "\n";
        EXPECT_TRUE(cut.empty()) << cut;
        for (const auto appearance : {Appearance::light, Appearance::dark}) {
            AppearanceMonitor::instance().force(appearance);
            QImage image(menu.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Theme::panel().resolve(appearance));
            menu.render(&image);
            testing::savePicture(image, "popover-wrapping-rows-" + name +
                                            (appearance == Appearance::dark ? "-dark" : "-light"));
        }
        AppearanceMonitor::instance().force(Appearance::light);
    };
    expectWhole("before", 2);

    // Two failed runs whose author line needs two lines at the row's width
    // but one at the width the row asks for by itself, and one short.
    std::string runs;
    const char* authors[] = {"jana.novakova.z.oddeleni.vyvoje", "jana.novakova.z.oddeleni.vyvoje.aplik", "eva"};
    for (int i = 0; i < 3; ++i) {
        runs += R"({"project":"group/app","iid":)" + std::to_string(301 + i) + R"(,"outcome":"failed","author":")" +
                authors[i] + R"(","title":")" + (i < 2 ? "Dlouhý" : "Krátký") + " název " + std::to_string(i) +
                R"(","startedAt":"2025-03-07T09:0)" + std::to_string(i) + R"(:00.000Z","finishedAt":"2025-03-07T09:3)" +
                std::to_string(i) + R"(:00.000Z","error":"pass1 failed"})" + "\n";
    }
    writeText(state("runs.jsonl"), readText(fixture("queue_lists/runs.jsonl")) + runs);
    model.reload();
    expectWhole("reload", 5);
    menu.setSearchText(QStringLiteral("Dlouhý"));
    expectWhole("search", 2);
    menu.setSearchText({});
    expectWhole("cleared", 5);

    // The section alone at narrower and wider widths.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* alone = new ProblemsSection(model);
    column->addWidget(alone);
    column->addStretch(1);
    alone->refresh({});
    page.show();
    for (const int width : {260, 388, 520}) {
        SCOPED_TRACE(width);
        page.resize(width, page.layout()->totalHeightForWidth(width) + 40);
        QApplication::processEvents();
        ASSERT_EQ(alone->rows().size(), 5u);
        std::string cut;
        for (const std::string& line : testing::clippedWidgets(page)) cut += line + "\n";
        EXPECT_TRUE(cut.empty()) << cut;
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Theme::panel().resolve(Appearance::light));
        page.render(&image);
        testing::savePicture(image, "popover-wrapping-rows-" + QString::number(width));
    }
}

// Tab walks the popover as it is read on each tab (the switch, the search,
// the problems, the tabs, the tab's sections, the footer; never the
// scrolling body itself), and a reload that puts rows in another order
// takes their stops along.
TEST_F(ListSectionsTest, TabWalksThePopoverAsItIsReadAlsoAfterRowsMove) {
    writeTypicalFiles();
    auto& model = makeModel();
    QWidget window;
    auto* stack = new QVBoxLayout(&window);
    stack->setContentsMargins(0, 0, 0, 0);
    MenuView menu(model, WindowHost::none());
    plugListSections(menu, model);
    stack->addWidget(&menu);
    window.show();
    menu.setScreenHeight(1400);
    auto settle = [&] {
        menu.refreshNow();
        QApplication::processEvents();
        window.adjustSize();
        QApplication::processEvents();
    };
    for (const auto tab : {PopoverTab::overview, PopoverTab::runs, PopoverTab::queue}) {
        SCOPED_TRACE(std::string(rawValue(tab)));
        menu.selectTab(tab);
        settle();
        const std::vector<QWidget*> expected = testing::readingOrder(window);
        const std::vector<QWidget*> walked = testing::tabWalk(window);
        EXPECT_EQ(walked, expected) << testing::sideBySide(walked, expected);
        ASSERT_FALSE(walked.empty());
        EXPECT_EQ(walked.front(), menu.header()->botSwitch());
        EXPECT_FALSE(std::count(walked.begin(), walked.end(), menu.frame()->body()));
    }

    // A search that finds nothing here but runs elsewhere: the note's button
    // comes right after the tabs.
    menu.selectTab(PopoverTab::overview);
    menu.setSearchText(QStringLiteral("Refaktor fronty"));
    settle();
    {
        const auto buttons = menu.searchNote()->buttons();
        ASSERT_FALSE(buttons.empty());
        const std::vector<QWidget*> expected = testing::readingOrder(window);
        const std::vector<QWidget*> walked = testing::tabWalk(window);
        EXPECT_EQ(walked, expected) << testing::sideBySide(walked, expected);
        const auto tabs = std::find(walked.begin(), walked.end(), menu.tabBar()->tabs());
        ASSERT_NE(tabs, walked.end());
        ASSERT_NE(tabs + 1, walked.end());
        EXPECT_EQ(*(tabs + 1), buttons.front());
    }
    menu.setSearchText({});
    settle();
    auto* problems = dynamic_cast<ProblemsSection*>(menu.sectionWidget(PopoverSection::problems));
    ASSERT_NE(problems, nullptr);
    ASSERT_EQ(problems->rows().size(), 2u);
    const std::vector<RunRow*> before = problems->rows().rows();
    EXPECT_EQ(before[0]->plan().iid, 1234);
    // The failed run of !120 gets its end, later than that of !1234: the
    // same run (the same row) moves up.
    std::string runs = readText(fixture("queue_lists/runs.jsonl"));
    const std::string started = R"("startedAt":"2025-03-07T10:30:00.000Z")";
    ASSERT_NE(runs.find(started), std::string::npos);
    runs.replace(runs.find(started), started.size(), started + R"(,"finishedAt":"2025-03-07T11:30:00.000Z")");
    writeText(state("runs.jsonl"), runs);
    model.reload();
    settle();
    const std::vector<RunRow*> after = problems->rows().rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[0]);
    const std::vector<QWidget*> expected = testing::readingOrder(window);
    const std::vector<QWidget*> walked = testing::tabWalk(window);
    EXPECT_EQ(walked, expected) << testing::sideBySide(walked, expected);
    const auto at = [&](QWidget* widget) { return std::find(walked.begin(), walked.end(), widget) - walked.begin(); };
    EXPECT_LT(at(after[0]->link()), at(after[1]->link()));
}

} // namespace
// Rows that name their project in a chip beside a two-line author line get
// all of both lines, at every width around the popover's own: no widget
// shorter than it asks, and an author line's painted ink (descenders of its
// last line too) inside the height it asks for.
TEST_F(ListSectionsTest, ChipRowsWhoseAuthorLineWrapsAreNeverCut) {
    writeTypicalFiles();
    std::string runs;
    const char* authors[] = {"jana.novakova.z.oddeleni.vyvoje", "jana.novakova.z.oddeleni.vyvoje.aplikaci.pro.pozornost",
                             "eva.pozornostni.schvalovatelka.approve.nechana"};
    for (int i = 0; i < 3; ++i) {
        runs += R"({"project":"group/app","iid":)" + std::to_string(301 + i) + R"(,"outcome":"failed","author":")" +
                authors[i] + R"(","title":"Název )" + std::to_string(i) +
                R"(","startedAt":"2025-03-07T09:0)" + std::to_string(i) + R"(:00.000Z","finishedAt":"2025-03-07T09:3)" +
                std::to_string(i) + R"(:00.000Z","error":"pass1 failed"})" + "\n";
    }
    writeText(state("runs.jsonl"), readText(fixture("queue_lists/runs.jsonl")) + runs);
    auto& model = makeModel();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* alone = new ProblemsSection(model);
    column->addWidget(alone);
    column->addStretch(1);
    alone->refresh({});
    page.show();
    for (MRRow* row : alone->rows().rows()) EXPECT_NE(row->detail()->chip(), nullptr) << testing::describe(row);
    for (int width = 388; width <= 420; width += 4) {
        SCOPED_TRACE(width);
        page.resize(width, page.layout()->totalHeightForWidth(width) + 40);
        QApplication::processEvents();
        std::string cut;
        for (const std::string& line : testing::clippedWidgets(page)) cut += line + "\n";
        EXPECT_TRUE(cut.empty()) << cut;
    }
    // The ink of every line stays inside the height the line asks for, with
    // room below it to show any that would not.
    const struct {
        const char* author;
        const char* detail;
    } texts[] = {
        {"jana.novakova", "vyžaduje pozornost · 5 min · claude-sonnet · approve nechán na tobě"},
        {"jana.novakova", "sestavuje kontext"},
        {"jana.novakova.z.oddeleni.vyvoje.aplikaci", nullptr},
    };
    for (const auto& text : texts) {
        for (const int width : {250, 300, 340}) {
            SCOPED_TRACE(std::string(text.author) + " " + std::to_string(width));
            AuthorLine probe(QString::fromUtf8(text.author),
                             text.detail ? std::optional<QString>(QString::fromUtf8(text.detail)) : std::nullopt,
                             Theme::ink2(), 2);
            const int wanted = probe.heightForWidth(width);
            probe.resize(width, wanted + 20);
            QImage image(probe.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            probe.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            int lowest = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0) lowest = y;
            EXPECT_GE(lowest, 0);
            EXPECT_LT(lowest, wanted);
        }
    }

    // Same rows, longer texts, at a fixed width.
    page.resize(404, page.layout()->totalHeightForWidth(404) + 40);
    QApplication::processEvents();
    std::string more;
    for (int i = 0; i < 3; ++i) {
        more += R"({"project":"group/app","iid":)" + std::to_string(301 + i) + R"(,"outcome":"failed","author":")" +
                std::string(authors[i]) + ".a.jeste.delsi.jmeno" + R"(","title":"Název )" + std::to_string(i) +
                R"(","startedAt":"2025-03-07T09:0)" + std::to_string(i) + R"(:00.000Z","finishedAt":"2025-03-07T09:3)" +
                std::to_string(i) + R"(:00.000Z","error":"pass1 failed"})" + "\n";
    }
    writeText(state("runs.jsonl"), readText(fixture("queue_lists/runs.jsonl")) + more);
    model.reload();
    alone->refresh({});
    QApplication::processEvents();
    page.resize(404, page.layout()->totalHeightForWidth(404) + 40);
    QApplication::processEvents();
    std::string cut;
    for (const std::string& line : testing::clippedWidgets(page)) cut += line + "\n";
    EXPECT_TRUE(cut.empty()) << cut;
}

} // namespace tessaline
