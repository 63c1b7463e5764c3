// Writing the bot's configuration through its own validation: the new
// config.json is written to a private file beside the live one, examined by
// "config validate" and only then renamed into place. Writes take turns.
#include "model/app_model.h"

#include "core/labels.h"

#include "control/bot_cli.h"
#include "core/config_document.h"
#include "core/safe_file.h"
#include "core/text.h"
#include "model/private_file.h"

#include <QPointer>

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string text;
    for (const std::string& item : texts) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

// Where a write waits for the bot's verdict: beside config.json, named by
// this process, so the watcher does not take it for config.json itself.
std::string temporaryPathOf(const std::string& configFile) {
    return configFile + ".app-" + std::to_string(::getpid()) + ".tmp";
}

constexpr std::string_view rejectedWithoutReason = "bot konfiguraci odmítl, ale neuvedl proč";

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

// True only when nothing at all is at the path (a file that cannot be
// examined counts as present).
bool configFileAbsent(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

} // namespace

JSONValue AppModel::configDocument() const {
    const std::optional<std::string> text = readExistingFile(environment_.paths.configFile());
    // Only a missing file is an empty configuration. One that exists but
    // cannot be read must never be replaced by a write built on {}.
    if (!text) return JSONValue::object();
    if (!isValidUTF8(*text)) throw std::runtime_error("the file is not UTF-8 text");
    return ConfigDocument::parse(*text);
}

QCoro::Task<std::vector<std::string>> AppModel::writeConfig(std::function<JSONValue(const JSONValue&)> transform) {
    QPointer<AppModel> self(this);
    TurnQueue::Turn turn = co_await configWrites_.next();
    if (!self) co_return std::vector<std::string>{};
    co_return co_await writeConfigInTurn(std::move(transform));
}

QCoro::Task<std::vector<std::string>> AppModel::writeConfigInTurn(
    std::function<JSONValue(const JSONValue&)> transform) {
    ConfigWriteOutcome outcome = co_await writeConfigFile(std::move(transform), true);
    co_return std::move(outcome.problems);
}

QCoro::Task<std::optional<std::vector<std::string>>> AppModel::writeFirstConfig(JSONValue document) {
    QPointer<AppModel> self(this);
    TurnQueue::Turn turn = co_await configWrites_.next();
    if (!self) co_return std::vector<std::string>{};
    auto transform = [document = std::move(document)](const JSONValue&) { return document; };
    ConfigWriteOutcome outcome = co_await writeConfigFile(std::move(transform), false);
    if (outcome.foundExisting) co_return std::nullopt;
    co_return std::move(outcome.problems);
}

QCoro::Task<AppModel::ConfigWriteOutcome> AppModel::writeConfigFile(
    std::function<JSONValue(const JSONValue&)> transform, bool replacing) {
    QPointer<AppModel> self(this);
    const BotEnvironment environment = environment_;
    const std::string path = environment.paths.configFile();
    ConfigWriteOutcome outcome;

    // The bot may have written a configuration (an account added) while
    // this write waited for its turn.
    if (!replacing && !configFileAbsent(path)) {
        outcome.foundExisting = true;
        co_return outcome;
    }

    std::string text;
    try {
        const JSONValue document = configDocument();
        const JSONValue changed = transform(document);
        text = ConfigDocument::render(changed);
    } catch (const std::exception& error) {
        outcome.problems.push_back(path + ": " + error.what());
        co_return outcome;
    }

    const std::string temporary = temporaryPathOf(path);
    std::optional<PendingFile> pending;
    try {
        // Writes of this process take turns, so a file of this name can only
        // be left over from an earlier process that had the same id (or be
        // planted there: it is removed, never written through).
        removeQuietly(temporary);
        // Owner-only from the instant it exists; the bot reads it where it is.
        pending.emplace(path, temporary, text, FileAccess::ownerOnly);
    } catch (const std::exception& error) {
        outcome.problems.push_back(error.what());
        co_return outcome;
    }

    ConfigValidation validation;
    try {
        validation = co_await BotCLI(environment).validate(temporary);
    } catch (const std::exception& error) {
        outcome.problems.push_back(error.what());
        co_return outcome;
    }

    if (!validation.ok) {
        // A refusal without a reason must still not read as "saved".
        if (validation.problems.empty()) validation.problems.emplace_back(rejectedWithoutReason);
        outcome.problems = std::move(validation.problems);
        co_return outcome;
    }
    try {
        pending->commit(replacing);
    } catch (const std::system_error& error) {
        if (!replacing && error.code() == std::errc::file_exists) {
            outcome.foundExisting = true;
            co_return outcome;
        }
        outcome.problems.push_back(error.what());
        co_return outcome;
    } catch (const std::exception& error) {
        outcome.problems.push_back(error.what());
        co_return outcome;
    }
    if (self) requestTick();
    co_return outcome;
}

QCoro::Task<std::vector<std::string>> AppModel::saveSettings(BotSettings settings, BotSettings original) {
    auto transform = [settings = std::move(settings), original = std::move(original)](const JSONValue& document) {
        return settings.apply(document, original);
    };
    co_return co_await writeConfig(std::move(transform));
}

QCoro::Task<> AppModel::updateSettings(std::function<void(BotSettings&)> change) {
    QPointer<AppModel> self(this);
    if (!report_) {
        const std::string reason = reportError_ ? *reportError_ : std::string("CLI neodpovědělo");
        assign(notice_, std::optional<std::string>("Konfigurace bota není načtená: " + reason + "."),
               &AppModel::noticeChanged);
        co_return;
    }
    BotSettings before = report_->settings;
    BotSettings settings = before;
    change(settings);
    const std::vector<std::string> problems = co_await saveSettings(std::move(settings), std::move(before));
    if (!self) co_return;
    announce("Uložení", problems);
}

void AppModel::writePrivately(const std::string& text, const std::string& path) {
    tessaline::writePrivately(text, path);
}

void AppModel::announce(const std::string& action, const std::vector<std::string>& problems) {
    std::optional<std::string> notice;
    if (!problems.empty()) notice = Labels::leadIn(action + " se nepovedlo", joined(problems, "; "));
    assign(notice_, std::move(notice), &AppModel::noticeChanged);
}

} // namespace tessaline
