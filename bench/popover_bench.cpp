// The popover over a model holding 10^4 runs and a queue of 200 merge
// requests, offscreen: computing its plan, building it with its rows, and
// redrawing it after one run changed.
#include "bench/run_lines.h"
#include "core/run_record.h"
#include "model/app_model.h"
#include "model/popover/popover_plan.h"
#include "model/popover/stored_run_filter.h"
#include "views/kit/captions.h"
#include "views/kit/tile.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/menu_view.h"
#include "views/popover/mr_row_kit.h"
#include "views/window_host.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace tessaline {

struct AppModelTestAccess {
    AppModel& model;
    bool loading() const { return model.reportTask_.has_value(); }
    void setRuns(std::vector<RunRecord> runs) { model.setRuns(std::move(runs)); }
    void setQueue(std::optional<DryRunReport> queue) {
        model.assign(model.queue_, std::move(queue), &AppModel::queueChanged);
    }
};

namespace {

// 10^4 runs, ten minutes apart from 1 January 2025; the clock stands just
// after the last one.
constexpr std::size_t runCount = 10'000;
const Date clockNow = Date(std::chrono::seconds(1'735'689'600 + std::int64_t(runCount) * 600 + 3'600));

std::string queueJSON(int rows) {
    std::string text = R"({"generatedAt":"2025-03-11T00:00:00Z","decisions":[)";
    for (int i = 0; i < rows; ++i) {
        if (i) text += ",";
        text += R"({"iid":)" + std::to_string(1000 + i) + R"(,"author":"jan.novak","title":"Přidat stránkování do seznamu objednávek )" +
                std::to_string(i) + R"(","action":")" + (i % 3 ? "skip" : "go") + R"(","reason":")" +
                (i % 3 ? "already-reviewed" : "eligible") + R"("})";
    }
    return text + R"(],"errors":[],"humanReview":[],"projects":[]})";
}

// The queue as rows of the row kit, kept by key: what the queue section does.
class QueueRows : public QWidget, public PopoverSectionView {
public:
    explicit QueueRows(AppModel& model) : model_(model) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        stack->addWidget(new SectionLabel(QStringLiteral("Fronta")));
        rows_ = std::make_unique<KeyedRows<std::int64_t, Tile>>(stack, 1);
    }
    void apply(const PopoverPlan& plan, const PopoverContext&) override {
        static const std::vector<DryRunReport::Decision> none;
        const auto& decisions = plan.lists.queue ? plan.lists.queue->decisions : none;
        rows_->apply(
            decisions, [](const DryRunReport::Decision& row) { return row.iid; },
            [this](const DryRunReport::Decision& row) {
                auto* link = new MRLink(model_, row.iid, row.project, QStringLiteral("Klik: detail MR"));
                auto* lines = new MRLines(2);
                lines->addLine(new MRHeader(row.iid, std::nullopt));
                auto* detail = new MRDetail(model_, row.project);
                detail->contentLayout()->addWidget(new AuthorLine(std::nullopt, std::nullopt, Theme::ink2(), 2), 1);
                lines->addLine(detail);
                link->contentLayout()->addWidget(lines);
                return mrRowTile(link);
            },
            [](Tile& tile, const DryRunReport::Decision& row) {
                tile.findChild<MRHeader*>()->setTitle(QString::fromStdString(row.title));
                tile.findChild<AuthorLine*>()->setTexts(QString::fromStdString(row.author),
                                                        QString::fromStdString(row.reason));
            });
    }

private:
    AppModel& model_;
    std::unique_ptr<KeyedRows<std::int64_t, Tile>> rows_;
};

struct Bench {
    QTemporaryDir home;
    std::unique_ptr<AppModel> model;
    std::vector<RunRecord> runs;

    Bench() {
        const std::string root = home.path().toStdString();
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("TESSA_STANDIN_SCENARIO");
        const std::string stateDir = root + "/.local/state/tessaline";
        std::filesystem::create_directories(stateDir);
        std::ofstream(stateDir + "/state.json") << R"({"inProgress":{},"daily":{}})";
        auto defaults = std::make_shared<QSettings>(home.path() + "/app.ini", QSettings::IniFormat);
        defaults->setValue("repoPath", QStringLiteral(TESSA_SOURCE_DIR "/testing/bot"));
        defaults->setValue("nodePath", QStringLiteral(TESSA_SOURCE_DIR "/testing/bin/node"));
        defaults->setValue("runsPeriod", "week");
        qputenv("PATH", QByteArrayLiteral(TESSA_SOURCE_DIR "/testing/bin:/usr/bin:/bin"));
        ModelServices services;
        services.now = [] { return clockNow; };
        services.defaults = defaults;
        services.probeProcess = probeProcess;
        services.agentLoaded = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return true; };
        services.launchctl = [](std::vector<std::string>) -> QCoro::Task<void> { co_return; };
        model = std::make_unique<AppModel>(std::move(services));
        QDeadlineTimer deadline(60000);
        while (AppModelTestAccess{*model}.loading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        runs = RunsLog::parse(bench::generatedRunsJSONL(runCount));
        AppModelTestAccess access{*model};
        access.setRuns(runs);
        access.setQueue(DryRunReport::parse(queueJSON(200)));
        StoredRunFilter::of(*model).setTab(PopoverTab::queue);
        QCoreApplication::processEvents();
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

std::unique_ptr<MenuView> buildMenu(AppModel& model) {
    auto menu = std::make_unique<MenuView>(model, WindowHost::none());
    menu->setSectionWidget(PopoverSection::queue, new QueueRows(model));
    menu->refreshNow();
    menu->adjustSize();
    menu->layout()->activate();
    return menu;
}

void Popover_Plan(benchmark::State& state) {
    auto& b = bench();
    auto& stored = StoredRunFilter::of(*b.model);
    for (auto _ : state) {
        auto plan = PopoverPlan::make(*b.model, PopoverTab::queue, "", stored, clockNow, Calendar("Europe/Prague"));
        benchmark::DoNotOptimize(plan);
    }
    state.counters["runs"] = double(b.model->runs().size());
}
BENCHMARK(Popover_Plan)->Unit(benchmark::kMillisecond);

void Popover_FullBuild(benchmark::State& state) {
    auto& b = bench();
    for (auto _ : state) {
        auto menu = buildMenu(*b.model);
        benchmark::DoNotOptimize(menu.get());
        state.PauseTiming();
        menu.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(Popover_FullBuild)->Unit(benchmark::kMillisecond);

void Popover_UpdateOneRunChanged(benchmark::State& state) {
    auto& b = bench();
    auto menu = buildMenu(*b.model);
    AppModelTestAccess access{*b.model};
    std::vector<RunRecord> runs = b.runs;
    std::size_t flips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunRecord& last = runs.back();
        last.outcome = (++flips % 2) ? SharedText("failed") : SharedText("posted");
        state.ResumeTiming();
        access.setRuns(runs);
        menu->refreshNow();
        menu->layout()->activate();
    }
}
BENCHMARK(Popover_UpdateOneRunChanged)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaline

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
