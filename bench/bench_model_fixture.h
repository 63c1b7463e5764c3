// The application model of the benchmarks: a temporary home with the default
// XDG layout and an idle bot state, driving the stand-in bot. The benchmark
// writes the bot's files it wants into `stateDir` and sets user defaults,
// then starts the model, which waits for the first status report.
//
//     bench::ModelHome home;
//     std::ofstream(home.stateDir + "/runs.jsonl") << bench::generatedRunsJSONL(1000);
//     home.start([] { return tessaline::now(); });
//
// Also the generated text of queue.json: `generatedQueueJSON`.
#pragma once

#include "bench/run_lines.h"
#include "model/app_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace tessaline {

// Reaches the model's private parts that only its own actions write.
struct AppModelTestAccess {
    AppModel& model;
    void periodicPass() { model.periodicPass(); }
    bool loading() const { return model.reportTask_.has_value(); }
    void setRuns(std::vector<RunRecord> runs) { model.setRuns(std::move(runs)); }
    void setTickQueue(std::optional<DryRunReport> queue) {
        model.assign(model.tickQueue_, std::move(queue), &AppModel::tickQueueChanged);
    }
};

namespace bench {

struct ModelHome {
    QTemporaryDir home;
    std::string stateDir;
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<AppModel> model;

    ModelHome() {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("TESSA_STANDIN_SCENARIO");
        qputenv("PATH", QByteArrayLiteral(TESSA_SOURCE_DIR "/testing/bin:/usr/bin:/bin"));
        stateDir = home.path().toStdString() + "/.local/state/tessaline";
        std::filesystem::create_directories(stateDir);
        std::ofstream(stateDir + "/state.json") << R"({"inProgress":{},"daily":{}})";
        defaults = std::make_shared<QSettings>(home.path() + "/app.ini", QSettings::IniFormat);
        defaults->setValue("repoPath", QStringLiteral(TESSA_SOURCE_DIR "/testing/bot"));
        defaults->setValue("nodePath", QStringLiteral(TESSA_SOURCE_DIR "/testing/bin/node"));
    }

    void start(std::function<Date()> clock) {
        ModelServices services;
        services.now = std::move(clock);
        services.defaults = defaults;
        services.probeProcess = probeProcess;
        services.agentLoaded = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return true; };
        services.launchctl = [](std::vector<std::string>) -> QCoro::Task<void> { co_return; };
        model = std::make_unique<AppModel>(std::move(services));
        QDeadlineTimer deadline(60000);
        while (AppModelTestAccess{*model}.loading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    AppModelTestAccess access() { return AppModelTestAccess{*model}; }
};

// queue.json of a tick with `rows` decisions in the bot's shape, over the
// projects and authors of the generated runs: one in ten of each of go,
// delta (new commits since a review, with its re-review), wait, skip as
// already reviewed, draft and own, and a project-level error. `generatedAt`
// is a timestamp text like "2025-03-11T00:00:00.000Z".
inline std::string generatedQueueJSON(std::size_t rows, const std::string& generatedAt,
                                      std::uint64_t seed = 0x2545F4914F6CDD1DULL) {
    const auto& projects = generatedProjects;
    const auto& authors = generatedAuthors;
    const auto& titles = generatedTitles;
    static const char hex[] = "0123456789abcdef";
    Random random{seed};
    auto sha = [&] {
        std::string text;
        for (int i = 0; i < 40; ++i) text.push_back(hex[random.below(16)]);
        return text;
    };
    std::string text = "{\"generatedAt\":\"" + generatedAt + "\",\"decisions\":[";
    text.reserve(rows * 400);
    for (std::size_t i = 0; i < rows; ++i) {
        if (i) text += ",";
        text += "{\"project\":\"";
        text += projects[i % 4];
        text += "\",\"iid\":";
        appendInt(text, 1 + std::int64_t(i));
        text += ",\"author\":\"";
        text += authors[random.below(4)];
        text += "\",\"title\":\"";
        text += titles[random.below(std::size(titles))];
        text += " ";
        appendInt(text, std::int64_t(i));
        text += "\"";
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3: text += ",\"action\":\"go\",\"reason\":\"eligible\""; break;
        case 4:
            text += ",\"action\":\"delta\",\"reason\":\"new-commits-since-my-review\",\"rereview\":{\"previousHead\":\"" +
                    sha() + "\",\"verdict\":\"" + (random.below(2) ? "APPROVE" : "HOLD") +
                    "\",\"reviewedAt\":\"2025-03-01T10:00:00.000Z\",\"head\":\"" + sha() +
                    "\",\"changedAt\":\"2025-03-01T10:00:00.000Z\"}";
            break;
        case 5: text += ",\"action\":\"wait\",\"reason\":\"daily-cap\""; break;
        case 6:
        case 7: text += ",\"action\":\"skip\",\"reason\":\"already-reviewed\""; break;
        case 8: text += ",\"action\":\"skip\",\"reason\":\"draft\""; break;
        case 9: text += ",\"action\":\"skip\",\"reason\":\"own-mr\",\"ownReview\":\"eligible\""; break;
        }
        text += "}";
    }
    text += "],\"errors\":[{\"project\":\"mobile/ios-client\",\"message\":\"GitLab odpověděl 502\"}],"
            "\"humanReview\":[],\"projects\":[";
    for (int p = 0; p < 4; ++p) {
        if (p) text += ",";
        text += "{\"project\":\"";
        text += projects[p];
        text += "\",\"targetBranches\":[\"main\"],\"open\":";
        appendInt(text, std::int64_t(rows / 4));
        text += ",\"defaultBranch\":\"main\"}";
    }
    return text + "]}";
}

} // namespace bench
} // namespace tessaline
