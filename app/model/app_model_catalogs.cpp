// The model catalogs per provider, the provider status and the Codex login.
#include "model/app_model.h"

#include "control/bot_cli.h"
#include "control/codex_login_runner.h"
#include "core/bot_defaults.h"
#include "model/onboarding_checks.h"

#include <QPointer>

#include <exception>

namespace tessaline {

// ---- Catalogs ----

std::optional<ModelCatalog> AppModel::catalog(Provider provider) const {
    const auto found = catalogByProvider_.find(provider);
    if (found == catalogByProvider_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> AppModel::catalogError(Provider provider) const {
    const auto found = catalogErrorByProvider_.find(provider);
    if (found == catalogErrorByProvider_.end()) return std::nullopt;
    return found->second;
}

// Catalogs come out in the order of allProviders, whatever order the map has, and a provider
// without a catalog is left out instead of being given an empty one.
std::vector<ModelCatalog> AppModel::modelCatalogs() const {
    std::vector<ModelCatalog> catalogs;
    for (const Provider provider : allProviders) {
        // catalog() returns a copy, so moving out of it leaves the stored catalog intact.
        if (auto present = catalog(provider)) catalogs.push_back(std::move(*present));
    }
    return catalogs;
}

// A recorded error skips the age test, so after a failed refresh the next call tries again at
// once, even if the last success is still recent.
void AppModel::refreshModelCatalogIfNeeded(Provider provider) {
    if (refreshingModels_.count(provider)) return;
    const auto last = modelCatalogRefreshedAt_.find(provider);
    if (!catalogError(provider) && last != modelCatalogRefreshedAt_.end()) {
        // A clock set back behind the last success refreshes at once.
        const double age = secondsBetween(last->second, services_.now());
        if (age >= 0 && age < modelCatalogMaxAge) return;
    }
    // Marked before the call because a QCoro task starts running immediately. Marking afterwards
    // could undo the erase of a refresh that had already finished, and block the provider for
    // good.
    refreshingModels_.insert(provider);
    refreshModelCatalog(provider, environment_, environment_.paths.modelsFile(provider));
}

// The environment and the path are taken by value so that they live in the coroutine across the
// wait; the caller's path is a temporary.
QCoro::Task<> AppModel::refreshModelCatalog(Provider provider, BotEnvironment environment,
                                            std::string cachePath) {
    QPointer<AppModel> self(this);
    std::optional<ModelCatalog> fetched;
    std::string failure;
    try {
        fetched = co_await BotCLI(environment).models(provider);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The model may be destroyed during the wait, so no member is touched before this test.
    if (!self) co_return;
    if (fetched) {
        auto catalogs = catalogByProvider_;
        catalogs[provider] = *fetched;
        assign(catalogByProvider_, std::move(catalogs), &AppModel::catalogByProviderChanged);
        // Clearing the old error also puts the age test in refreshModelCatalogIfNeeded back in
        // force.
        if (catalogErrorByProvider_.count(provider)) {
            auto errors = catalogErrorByProvider_;
            errors.erase(provider);
            write(catalogErrorByProvider_, std::move(errors), &AppModel::catalogErrorByProviderChanged);
        }
        // Only a success sets the time. A failure keeps the earlier time and the earlier catalog,
        // so a catalog and an error can exist side by side.
        modelCatalogRefreshedAt_[provider] = services_.now();
        try {
            fetched->save(cachePath);
        } catch (const std::exception&) {
            // The catalog is used all the same; the next start reads the old cache.
        }
    } else {
        auto errors = catalogErrorByProvider_;
        errors[provider] = failure;
        assign(catalogErrorByProvider_, std::move(errors), &AppModel::catalogErrorByProviderChanged);
    }
    // Success and failure both end here; a provider left in the set would never be refreshed
    // again.
    refreshingModels_.erase(provider);
}

// ---- Provider status ----

QCoro::Task<ProviderStatusReport> AppModel::fetchProviderStatus() {
    QPointer<AppModel> self(this);
    const BotEnvironment environment = environment_;
    std::optional<ProviderStatusReport> report;
    // The exception is kept so that the model can record the error first and the caller still
    // receives the original exception.
    std::exception_ptr failure;
    std::string failureText;
    try {
        report = co_await BotCLI(environment).providerStatus();
    } catch (const std::exception& error) {
        failure = std::current_exception();
        failureText = error.what();
    }
    // If the model is gone, only the storing is skipped; the caller still gets the report or the
    // exception.
    if (self) {
        if (report) {
            // The report is copied here because it is returned below. After a failure the previous
            // status and its load time stay.
            assign(providerStatus_, report, &AppModel::providerStatusChanged);
            assign(providerStatusError_, std::optional<std::string>(), &AppModel::providerStatusErrorChanged);
            providerStatusLoadedAt_ = services_.now();
        } else {
            assign(providerStatusError_, std::optional<std::string>(failureText),
                   &AppModel::providerStatusErrorChanged);
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*report);
}

// The flag covers only fetches started here. refreshCodexCheck reaches fetchProviderStatus without
// it, and a success there renews the load time as well.
void AppModel::refreshProviderStatusIfNeeded() {
    if (providerStatusTask_) return;
    if (providerStatusLoadedAt_) {
        // With a load at second 100 and a clock now at 40, the age is -60, so the status is
        // fetched.
        const double age = secondsBetween(*providerStatusLoadedAt_, services_.now());
        // Fetch when it is old, or when the clock went back behind it.
        if (age >= 0 && age < providerStatusMaxAge) return;
    }
    providerStatusTask_ = true;
    fetchProviderStatusQuietly();
}

// The task is not awaited by its caller, so a failure has to end here.
QCoro::Task<> AppModel::fetchProviderStatusQuietly() {
    QPointer<AppModel> self(this);
    try {
        co_await fetchProviderStatus();
    } catch (const std::exception&) {
        // Already in providerStatusError.
    }
    if (self) providerStatusTask_ = false;
}

// After a failed fetch the warning still follows the last status that loaded.
std::optional<std::string> AppModel::codexWarning() const {
    if (!providerStatus_) return std::nullopt;
    return CodexReadiness::warning(providerStatus_->codex);
}

// ---- The Codex login ----

QCoro::Task<> AppModel::loginCodex() {
    if (codexLoginRunning_) co_return;
    QPointer<AppModel> self(this);
    assign(codexLoginRunning_, true, &AppModel::codexLoginRunningChanged);
    assign(codexLoginMessage_, std::optional<std::string>(), &AppModel::codexLoginMessageChanged);

    const BotEnvironment environment = environment_;
    std::string bin(BotDefaults::codexBin);
    if (report_) {
        if (auto configured = report_->codexBin()) bin = *configured;
    }
    // The home from the report wins, then the one from the provider status, then the default. If
    // the report names none and the status says /a, the login uses /a.
    std::string home = BotDefaults::codexHome(environment.paths.home);
    if (report_ && report_->codexHome())
        home = *report_->codexHome();
    else if (providerStatus_ && providerStatus_->codex.home)
        home = *providerStatus_->codex.home;

    std::optional<CodexLogin::Plan> plan;
    std::optional<std::string> message;
    try {
        const std::string searchPath = environment.searchPath;
        plan = CodexLogin::plan(bin, home, environment.paths.home, [searchPath](const std::string& command) {
            return BotEnvironment::locate(command, searchPath);
        });
    } catch (const CodexLogin::PlanError& error) {
        // Without a plan the runner is skipped, but the message is still shown and the check still
        // refreshed.
        message = error.description();
    }
    if (plan) {
        auto processEnvironment = environment.processEnvironment();
        const auto outcome =
            co_await CodexLoginRunner::run(*plan, std::move(processEnvironment), codexLoginTimeout);
        if (!self) co_return;
        // Any other outcome leaves the message empty.
        if (const auto* failed = std::get_if<CodexLogin::Failed>(&outcome)) message = failed->message;
    }
    assign(codexLoginMessage_, message, &AppModel::codexLoginMessageChanged);
    // Awaited before the running flag falls, so a second login cannot start until the check shows
    // the result of this one.
    co_await refreshCodexCheck();
    if (!self) co_return;
    assign(codexLoginRunning_, false, &AppModel::codexLoginRunningChanged);
}

QCoro::Task<> AppModel::refreshCodexCheck() {
    QPointer<AppModel> self(this);
    const bool inUse = report_ && report_->providersInUse.count(Provider::codex) > 0;
    // Holds the guarded pointer instead of this, since the check may call it after the model is
    // gone. A fetch made through it also updates the stored provider status.
    OnboardingChecks::ProviderStatusSource source = [self]() -> QCoro::Task<ProviderStatusReport> {
        if (!self) throw std::runtime_error("aplikace končí");
        co_return co_await self->fetchProviderStatus();
    };
    const auto outcome = co_await OnboardingChecks::checkCodex(inUse, std::move(source));
    if (!self) co_return;
    // Copied after the wait, so changes made to the checks meanwhile are kept.
    auto checks = checks_;
    for (auto& check : checks) {
        if (check.id != "codex") continue;
        check = CheckResult{"codex", std::string(OnboardingChecks::codexTitle), outcome};
        assign(checks_, std::move(checks), &AppModel::checksChanged);
        // The list has just been moved from, so the loop must not go on.
        break;
    }
}

} // namespace tessaline
