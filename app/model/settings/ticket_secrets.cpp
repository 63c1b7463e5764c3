/*
 * Takes a typed secret out of its field, hands it to the host and turns the outcome into the
 * message shown under the field. A Jira token is answered later through a coroutine, and storing_
 * refuses a second store until then; a Linear key is written within one synchronous call. Both
 * paths end with changed(), after the message is set.
 */
#include "model/settings/ticket_secrets.h"

#include "core/text.h"

#include <QPointer>

#include <algorithm>

namespace tessaline {

namespace {

// Awaits the bot's answer and reports it; the entry may be gone by then.
QCoro::Task<> finishStore(QCoro::Task<JiraTokenResult> pending, bool fromTokenFile, std::string site,
                          JiraTokenEntry::Stored stored, QPointer<JiraTokenEntry> entry,
                          std::function<void(SecretMessage)> finish) {
    JiraTokenResult result;
    try {
        result = co_await std::move(pending);
    } catch (const std::exception& error) {
        // A blank exception text leaves the problem empty, so message() has to word the failure
        // without it.
        result = JiraTokenResult{};
        result.problem = nonBlank(std::string_view(error.what()));
    }
    std::string text = result.message();
    if (result.ok && fromTokenFile) text += " Do configu se zapíše tlačítkem Uložit.";
    if (result.ok && stored) stored(site);
    // Checked only after the wait and after stored has run, because finish holds the entry's bare
    // pointer and must not run once the entry is destroyed.
    if (entry) finish({std::move(text), !result.ok});
}

} // namespace

void wipe(std::string& secret) {
    // The fill has to come before clear(), which would leave an empty range with nothing to
    // overwrite.
    std::fill(secret.begin(), secret.end(), '\0');
    // Keep the compiler from dropping the fill of memory about to be released.
    asm volatile("" : : "r"(secret.data()) : "memory");
    secret.clear();
    secret.shrink_to_fit();
}

bool TypedSecret::present() const {
    return !trimmedView(text_).empty();
}

bool TypedSecret::set(std::string text) {
    if (text == text_) {
        // The unchanged text arrived as a second copy of the secret, so that copy is wiped too.
        wipe(text);
        return false;
    }
    wipe(text_);
    text_ = std::move(text);
    return true;
}

std::optional<std::string> TypedSecret::take() {
    std::optional<std::string> taken = nonBlank(text_);
    wipe(text_);
    return taken;
}

// ---- The Jira token ----

void JiraTokenEntry::setSecret(std::string secret) {
    if (secret_.set(std::move(secret))) emit changed();
}

bool JiraTokenEntry::canStore(const std::vector<std::string>& problems) const {
    if (storing_) return false;
    if (!hasSecret()) return false;
    return problems.empty();
}

std::string JiraTokenEntry::buttonTitle() const {
    return storing_ ? "Ukládám…" : "Uložit token";
}

std::string JiraTokenEntry::buttonTooltip(const std::vector<std::string>& problems) {
    return problems.empty() ? "Bot token ověří dotazem na projekt a uloží ho jen pro sebe."
                            : "Nejdřív vyplňte správně web, projekt a e-mail: s nimi bot token ověří.";
}

void JiraTokenEntry::store(TicketsHost& host, const JiraTickets& jira, Stored stored) {
    if (!canStore(jira.problems())) return;
    std::optional<std::string> token = secret_.take();
    if (!token) return;
    // Set before changed() is emitted, so a listener that asks canStore() already gets false.
    storing_ = true;
    message_.reset();
    emit changed();

    QCoro::Task<JiraTokenResult> pending = host.storeJiraToken(JiraTokenRequest::of(jira), std::move(*token));
    // A moved-from string may still hold its characters, so it is wiped even after the move.
    wipe(*token);
    // The coroutine can outlive the caller's jira, so the token-file flag and the site go in as
    // values. It starts at once and keeps running after the returned task is dropped.
    finishStore(std::move(pending), jira.tokenFile.has_value(), jira.site, std::move(stored),
                QPointer<JiraTokenEntry>(this), [this](SecretMessage message) {
                    message_ = std::move(message);
                    storing_ = false;
                    emit changed();
                });
}

// ---- The Linear key ----

void LinearKeyEntry::setSecret(std::string secret) {
    if (secret_.set(std::move(secret))) emit changed();
}

void LinearKeyEntry::save(TicketsHost& host, const std::string& project, const Saved& saved) {
    if (!secret_.present()) return;
    // present() has just found text that is not blank, so take() yields a value and the key can be
    // dereferenced.
    std::optional<std::string> key = secret_.take();
    const TicketsHost::KeySave outcome = host.saveLinearKey(*key, project);
    wipe(*key);
    if (outcome.problem) {
        message_ = SecretMessage{*outcome.problem, true};
    } else {
        if (saved) saved(outcome.file);
        message_ = SecretMessage{"Klíč je v " + outcome.file + "; do configu se zapíše tlačítkem Uložit.", false};
    }
    emit changed();
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_ticket_secrets.cpp"
