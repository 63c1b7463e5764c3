// The accounts draft, the Účty tab's plan and the add-account form over a
// host that answers from memory and holds its answers until the test lets
// them go; the time-outs of the bot's accounts commands against the stand-in
// bot with a clock that jumps.
#include "model/config_write_fixture.h"

#include "control/bot_cli.h"
#include "control/subprocess.h"
#include "core/process_ending.h"
#include "core/json_value.h"
#include "model/settings/accounts_draft.h"
#include "model/settings/accounts_plan.h"
#include "model/settings/add_account_form.h"
#include "model/settings/app_model_hosts.h"

#include <QCoroSignal>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaline::testing {
namespace {

// One account works and the other fails with a problem and an expiry date, so both kinds of rows
// come from a single answer.
const std::string twoAccounts =
    R"({"accounts":[{"id":"work","forge":"gitlab","host":"gitlab.example.com","tokenSource":"stored","ok":true,)"
    R"("username":"jana"},{"id":"gh","forge":"github","host":"github.com","tokenSource":"gh","ok":false,)"
    R"("problem":"401 Unauthorized","expiresAt":"2027-01-20T00:00:00Z"}]})";

// The answer holds two logins, one working and one failing, beside an empty list of accounts. A
// discovery that takes it over therefore empties the accounts shown before.
const std::string oneLogin =
    R"({"accounts":[],"discovered":[{"forge":"gitlab","host":"gitlab.com","username":"demo","tokenSource":"glab",)"
    R"("ok":true},{"forge":"github","host":"github.com","user":"octo","tokenSource":"gh","ok":false,)"
    R"("problem":"gh: not logged in"}]})";

// A released gate lets every waiting answer go; a held one keeps them.
class Gate {
public:
    bool held = false;
    // The flag is read once, on entry. An open gate lets the coroutine go on without a pause,
    // while a held one suspends it until the timer fires, even if the flag changes in the
    // meantime.
    QCoro::Task<> pass() {
        if (!held) co_return;
        co_await qCoro(&timer_, &QTimer::timeout);
    }
    // The flag falls first, so calls made from now on pass straight through. The timer of zero
    // length wakes the waiting answers from the event loop and not inside this call, so a test has
    // to process events before it looks at the outcome.
    void release() {
        held = false;
        timer_.setSingleShot(true);
        timer_.start(0);
    }

private:
    QTimer timer_;
};

// Each command is noted before it waits at its gate, so a test can see what was asked while the
// answer is still held. The answer is worked out after the gate, so a test may also change the
// answer or the error while the command waits.
class MemoryAccounts : public AccountsHost {
public:
    // The texts the bot answers; a thrown error stands for a failed command.
    std::function<std::string()> accountsAnswer = [] { return twoAccounts; };
    std::function<std::string()> discoverAnswer = [] { return oneLogin; };
    std::optional<std::string> config = std::string("{}"); // none: cannot be read
    // No text means that the command succeeded; a text is the message of its failure.
    std::optional<std::string> addError;
    std::optional<std::string> removeError;
    // Loads and discoveries have gates of their own, so a test can choose which of them ends
    // first. Adding and removing share the third.
    Gate loads, discoveries, changes;
    // What ran, as the bot's argument lists; tokens apart.
    std::vector<std::vector<std::string>> calls;
    // An entry is kept for each add, also when no token was given, so the places match the order
    // of the adds.
    std::vector<std::optional<std::string>> tokens;
    std::vector<std::pair<Forge, std::string>> tokenPages;

    QCoro::Task<AccountsReport> accounts() override {
        calls.push_back({"accounts", "--json"});
        co_await loads.pass();
        co_return AccountsReport::parse(accountsAnswer());
    }
    QCoro::Task<AccountsReport> discoverAccounts() override {
        calls.push_back({"accounts", "--discover", "--json"});
        co_await discoveries.pass();
        co_return AccountsReport::parse(discoverAnswer());
    }
    JSONValue configDocument() const override {
        // The exception stands for a file that cannot be read. The configuration is asked for
        // directly, without a gate, so it is there as soon as a load wants it.
        if (!config) throw std::runtime_error("config.json: permission denied");
        return JSONValue::parse(*config);
    }
    QCoro::Task<std::optional<std::string>> addAccount(AccountRequest request,
                                                       std::optional<std::string> token) override {
        calls.push_back(request.arguments());
        tokens.push_back(token);
        co_await changes.pass();
        co_return addError;
    }
    QCoro::Task<std::optional<std::string>> removeAccount(std::string id, bool withProjects) override {
        calls.push_back(AccountRequest::removalArguments(id, withProjects));
        co_await changes.pass();
        co_return removeError;
    }
    void openTokenPage(Forge forge, const std::string& host) override { tokenPages.emplace_back(forge, host); }
};

// One round may not be enough, because a coroutine woken in it can post further events, such as
// the reload after an add. Five rounds let such chains run to their end.
void settleEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A missing report and a report without accounts both give an empty list, so tests that must tell
// them apart ask for the report itself.
std::vector<std::string> accountIds(const AccountsDraft& draft) {
    std::vector<std::string> ids;
    if (draft.report())
        for (const auto& account : draft.report()->accounts) ids.push_back(account.id);
    return ids;
}

const Date now = Date(std::chrono::seconds(1'800'000'000)); // 2027-01-15 08:00 UTC

class AccountsDraftTest : public ::testing::Test {
protected:
    // The draft works on this host by reference. The host is declared first, so it is built before
    // the draft and destroyed after it.
    MemoryAccounts host;
    AccountsDraft draft{host};

    // Brings the draft to the state with both accounts listed, then forgets the calls, so the
    // tests count just what they cause themselves.
    void loaded() {
        draft.load();
        settleEvents();
        ASSERT_TRUE(draft.report());
        host.calls.clear();
    }
};

// A running load, a held report and the user's own reload are tried in turn. Three requests during
// the first load make one call, loadIfNeeded with a report adds none, and load adds the second.
TEST_F(AccountsDraftTest, LoadIfNeededReadsOnlyWithoutAReportAndWhileNothingRuns) {
    host.loads.held = true;
    draft.loadIfNeeded();
    EXPECT_TRUE(draft.loading());
    draft.loadIfNeeded();
    draft.load();
    EXPECT_EQ(host.calls.size(), 1u) << "a running load drops further ones";
    host.loads.release();
    settleEvents();
    EXPECT_FALSE(draft.loading());
    EXPECT_EQ(accountIds(draft), (std::vector<std::string>{"work", "gh"}));
    draft.loadIfNeeded();
    EXPECT_EQ(host.calls.size(), 1u) << "a report is held";
    draft.load();
    settleEvents();
    EXPECT_EQ(host.calls.size(), 2u) << "the user's reload always reads";
}

TEST_F(AccountsDraftTest, AFailedFirstLoadLeavesNoReportAndIsTriedAgain) {
    // The exception's text has to reach the draft's error unchanged, with the command and its
    // status, as it is the explanation the user gets.
    host.accountsAnswer = [] () -> std::string { throw std::runtime_error("tessaline accounts --json exited with status 1: boom"); };
    draft.loadIfNeeded();
    settleEvents();
    EXPECT_FALSE(draft.report());
    EXPECT_FALSE(draft.loading());
    EXPECT_EQ(draft.error(), "tessaline accounts --json exited with status 1: boom");
    host.accountsAnswer = [] { return twoAccounts; };
    // A failed load leaves no report behind, so loadIfNeeded reads again without a reload by the
    // user, and the success clears the old error.
    draft.loadIfNeeded();
    settleEvents();
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_TRUE(draft.report());
    EXPECT_FALSE(draft.error());
}

TEST_F(AccountsDraftTest, TornOrEmptyAnswersBecomeTheReadersTextAndKeepThePreviousAccounts) {
    loaded();
    // An empty error means that the exact wording is left to the JSON reader, and the test just
    // looks for the position it reports. The other two texts are compared in full, as there the
    // JSON is whole and the accounts are missing or not a list.
    struct Case {
        std::string answer;
        std::string error;
    };
    const std::vector<Case> cases{
        {R"({"accounts":[{"id":"work","forge":"gitl)", ""},
        {"{}", "accounts report without accounts at offset 0"},
        {R"({"accounts":{"id":"work"}})", "accounts report without accounts at offset 0"},
        {"", ""},
        {"\xff\xfe", ""},
    };
    for (const Case& c : cases) {
        host.accountsAnswer = [answer = c.answer] { return answer; };
        draft.load();
        settleEvents();
        ASSERT_TRUE(draft.error()) << c.answer;
        if (!c.error.empty()) EXPECT_EQ(*draft.error(), c.error);
        else EXPECT_NE(draft.error()->find(" at offset "), std::string::npos) << *draft.error();
        EXPECT_EQ(accountIds(draft), (std::vector<std::string>{"work", "gh"})) << "the accounts stay visible";
        // The plan has to show both at once, the error of the last load and the two accounts of
        // the last good one.
        const AccountsPlan plan = AccountsPlan::make(draft, now);
        EXPECT_EQ(plan.error, draft.error());
        EXPECT_EQ(plan.accounts.size(), 2u);
    }
    // Entries that cannot be read are skipped, the rest shows.
    host.accountsAnswer = [] { return std::string(R"({"accounts":[7,{"id":"ok","forge":"gitlab","host":"h"},null]})"); };
    draft.load();
    settleEvents();
    EXPECT_FALSE(draft.error());
    // The number and the null are dropped without an error, and the account between them shows
    // although it says nothing of its token or whether it works. The error of the last torn answer
    // is gone too.
    EXPECT_EQ(accountIds(draft), std::vector<std::string>{"ok"});
}

TEST_F(AccountsDraftTest, FiveHundredAccountsAreAllListedInTheBotsOrder) {
    std::string answer = R"({"accounts":[)";
    // The ids count down from 499, so the list would come out differently if the plan sorted it in
    // any rising order. The last one, 0, gets the host h0 and, being divisible by three, a failing
    // login.
    for (int i = 499; i >= 0; --i) {
        answer += R"({"id":"acc-)" + std::to_string(i) + R"(","forge":"github","host":"h)" + std::to_string(i % 7) +
                  R"(.example.com","tokenSource":"stored","ok":)" + (i % 3 ? "true" : "false") + "}";
        if (i) answer += ",";
    }
    answer += "]}";
    host.accountsAnswer = [answer] { return answer; };
    draft.load();
    settleEvents();
    ASSERT_EQ(draft.report()->accounts.size(), 500u);
    const AccountsPlan plan = AccountsPlan::make(draft, now);
    ASSERT_EQ(plan.accounts.size(), 500u);
    EXPECT_EQ(plan.accounts.front().id, "acc-499");
    EXPECT_EQ(plan.accounts.back().id, "acc-0");
    // The characters U+2068 and U+2069 isolate each name, so a name written from right to left
    // cannot reorder the text around it.
    EXPECT_EQ(plan.accounts.back().caption, "\u2068h0.example.com\u2069 · \u2068acc-0\u2069");
    EXPECT_FALSE(plan.accounts.back().ok);
}

TEST_F(AccountsDraftTest, TheImplicitAccountFollowsWhetherTheConfigurationListsAccounts) {
    struct Case {
        std::optional<std::string> config;
        bool implicit;
    };
    // Just a list with at least one entry ends the implicit account, even if the entry is a bare
    // number. A missing or empty list, an object in its place, and a file that cannot be read or
    // parsed all leave it in force.
    const std::vector<Case> cases{
        {"{}", true},
        {R"({"accounts":[]})", true},
        {R"({"accounts":{"id":"x"}})", true},
        {R"({"accounts":[{"id":"work"}]})", false},
        {R"({"accounts":[7]})", false},
        {std::nullopt, true},
        {"not json", true},
    };
    for (const Case& c : cases) {
        host.config = c.config;
        // The answer is worked out by a load, so changing the file's text alone is not enough and
        // each case loads again.
        draft.load();
        settleEvents();
        EXPECT_EQ(draft.implicitAccount(), c.implicit) << c.config.value_or("<unreadable>");
    }
    // A failed load decides it as well.
    host.config = R"({"accounts":[{"id":"work"}]})";
    // The last case left the implicit account in force. It is false after this load, so the
    // configuration was read even though the bot's command failed.
    host.accountsAnswer = [] () -> std::string { throw std::runtime_error("no bot"); };
    draft.load();
    settleEvents();
    EXPECT_FALSE(draft.implicitAccount());
}

TEST_F(AccountsDraftTest, DiscoveryRefreshesTheAccountsAndKeepsItsOwnError) {
    loaded();
    host.discoveries.held = true;
    draft.discover();
    // A running discovery drops the second request, so a single call is counted.
    draft.discover();
    EXPECT_TRUE(draft.discovering());
    EXPECT_EQ(host.calls.size(), 1u);
    // A load may run beside it.
    host.loads.held = true;
    draft.load();
    EXPECT_TRUE(draft.loading());
    EXPECT_EQ(host.calls.size(), 2u);
    host.loads.release();
    settleEvents();
    EXPECT_FALSE(draft.loading());
    EXPECT_EQ(accountIds(draft), (std::vector<std::string>{"work", "gh"}));
    // The load has ended already, and the discovery now brings its own empty list of accounts. The
    // later ending decides what is shown, whichever was started first.
    host.discoveries.release();
    settleEvents();
    EXPECT_TRUE(draft.logins());
    EXPECT_EQ(draft.logins()->size(), 2u);
    EXPECT_TRUE(accountIds(draft).empty()) << "the discovery ended last: its accounts";

    // Without a discovered member: a present, empty list.
    host.discoverAnswer = [] { return std::string(R"({"accounts":[]})"); };
    draft.discover();
    settleEvents();
    // A present but empty list says that a search was made and found nothing, which gives its own
    // hint. Before any search there is no list at all.
    ASSERT_TRUE(draft.logins());
    EXPECT_TRUE(draft.logins()->empty());
    EXPECT_EQ(AccountsPlan::make(draft, now).loginsHint, AccountsPlan::noNewLoginsHint);

    // A failure keeps the report, the logins and the load's error apart.
    host.discoverAnswer = [] () -> std::string { throw std::runtime_error("tessaline accounts --discover --json timed out"); };
    draft.discover();
    settleEvents();
    EXPECT_EQ(draft.discoveryError(), "tessaline accounts --discover --json timed out");
    EXPECT_FALSE(draft.error());
    EXPECT_TRUE(draft.logins());
    EXPECT_TRUE(draft.report());
    EXPECT_FALSE(draft.result()) << "loads and discoveries never touch the result";
}

// Both logins are added in each case, with the answers held, so the busy state can be looked at
// first. The outcome then decides the rest: success removes a login from the list and reloads the
// accounts, a failure keeps it and runs nothing more.
TEST_F(AccountsDraftTest, AddingAFoundLoginTable) {
    struct Case {
        std::string name;
        std::optional<std::string> error;
        std::optional<AccountsDraft::Result> result;
        std::size_t loginsLeft;
        bool reloads;
    };
    const std::vector<Case> cases{
        {"added", std::nullopt,
         AccountsDraft::Result{"Účet \u2068demo\u2069 (GitLab, \u2068gitlab.com\u2069) je přidaný.", false},
         1, true},
        {"refused", "tessaline accounts add … exited with status 1: no glab login",
         AccountsDraft::Result{"Přidání účtu se nepovedlo: tessaline accounts add … exited with status 1: no glab login",
                               true},
         2, false},
    };
    for (const Case& c : cases) {
        MemoryAccounts fresh;
        AccountsDraft subject(fresh);
        subject.discover();
        settleEvents();
        ASSERT_EQ(subject.logins()->size(), 2u);
        fresh.calls.clear();
        fresh.addError = c.error;
        fresh.changes.held = true;
        // The login is copied, because a successful add takes it out of the list it came from.
        const AccountsReport::Login login = subject.logins()->front();
        subject.add(login);
        subject.add(login);
        EXPECT_EQ(fresh.calls.size(), 1u) << c.name << ": a second add of the same login is dropped";
        // A login has no id yet, so it is marked busy by its forge, host, user name and token
        // source together. The other login has another key and can be added at the same time.
        EXPECT_TRUE(subject.isBusy("gitlab|gitlab.com|demo|glab")) << c.name;
        const AccountsPlan busy = AccountsPlan::make(subject, now);
        EXPECT_EQ(busy.logins->front().addTitle, "Přidávám…");
        EXPECT_FALSE(busy.logins->front().addEnabled);
        EXPECT_TRUE(busy.logins->back().addEnabled) << "other logins stay usable";
        // Another login may be added meanwhile.
        subject.add(subject.logins()->back());
        EXPECT_EQ(fresh.calls.size(), 2u);
        fresh.changes.release();
        settleEvents();
        // The login travels as arguments alone: the bot is told to take the token from glab, so
        // there is no token to pass on.
        EXPECT_EQ(fresh.calls.front(),
                  (std::vector<std::string>{"accounts", "add", "--forge", "gitlab", "--host", "gitlab.com", "--user",
                                            "demo", "--token-from", "glab"}))
            << c.name;
        EXPECT_EQ(fresh.tokens.front(), std::nullopt) << "nothing goes to standard input";
        EXPECT_TRUE(subject.busy().empty());
        // Both adds got the same answer, so either both logins are gone or both remain.
        EXPECT_EQ(subject.logins()->size(), c.reloads ? 0u : 2u) << c.name;
        const bool reloaded =
            std::count(fresh.calls.begin(), fresh.calls.end(), std::vector<std::string>{"accounts", "--json"}) > 0;
        EXPECT_EQ(reloaded, c.reloads) << c.name;
        (void)c.loginsLeft;
    }
    // The first case alone, to see its result line.
    MemoryAccounts fresh;
    AccountsDraft subject(fresh);
    subject.discover();
    settleEvents();
    // With the reload held, the state between the add and the new accounts can be seen: the result
    // line is there, the report is dropped, and the accounts show the loading hint instead of the
    // list from before the add.
    fresh.loads.held = true;
    subject.add(subject.logins()->front());
    settleEvents();
    EXPECT_EQ(subject.result(), cases[0].result);
    EXPECT_FALSE(subject.report()) << "no report until the reload ends";
    EXPECT_EQ(AccountsPlan::make(subject, now).accountsHint, AccountsPlan::loadingHint);
    EXPECT_EQ(subject.logins()->size(), 1u);
    fresh.loads.release();
    settleEvents();
    EXPECT_TRUE(subject.report());
    // The failure's line.
    fresh.addError = cases[1].error;
    // The first login has been taken out, so the front is now the failing one from gh. It stays
    // after the refused add and goes with the successful one below.
    subject.add(subject.logins()->front());
    settleEvents();
    EXPECT_EQ(subject.result(), cases[1].result);
    EXPECT_EQ(subject.logins()->size(), 1u);
    // Adding the last one leaves an empty, present list.
    fresh.addError.reset();
    subject.add(subject.logins()->front());
    settleEvents();
    ASSERT_TRUE(subject.logins());
    EXPECT_TRUE(subject.logins()->empty());
}

// Three outcomes are possible. The default account is refused while the configuration lists none,
// an account with projects waits for a confirmation, and the rest go to the bot at once. A
// configuration that cannot be read counts as listing no accounts and no projects.
TEST_F(AccountsDraftTest, RemovalTable) {
    const std::string listed = R"({"accounts":[{"id":"work"},{"id":"gh"}],"projects":[)"
                               R"({"path":"group/app","account":"work"},{"path":"group/lib","account":"work"},)"
                               R"({"path":"o/r","account":"gh"}]})";
    // The only project belongs to an account "x", which is neither of those listed, so removing
    // "work" affects no project and needs no question.
    const std::string listedUnused = R"({"accounts":[{"id":"work"},{"id":"gh"}],"projects":[{"path":"a","account":"x"}]})";
    struct Case {
        std::string name;
        std::optional<std::string> config;
        std::string id;
        std::vector<std::vector<std::string>> calls;
        std::optional<AccountsDraft::Result> result;
        // The projects the user must be asked about; absent when no question may be pending.
        std::optional<std::vector<std::string>> pending;
    };
    const AccountsDraft::Result implicitRefusal{AccountsDraft::implicitRefusal, true};
    const std::vector<Case> cases{
        {"listed, unused", listedUnused, "work", {{"accounts", "remove", "work"}},
         AccountsDraft::Result{"Účet \u2068jana\u2069 je odebraný.", false}, std::nullopt},
        {"none listed, not the default", "{}", "work", {{"accounts", "remove", "work"}},
         AccountsDraft::Result{"Účet \u2068jana\u2069 je odebraný.", false}, std::nullopt},
        {"none listed, the default", "{}", "default", {}, implicitRefusal, std::nullopt},
        {"empty list, the default", R"({"accounts":[]})", "default", {}, implicitRefusal, std::nullopt},
        {"unreadable, the default", std::nullopt, "default", {}, implicitRefusal, std::nullopt},
        {"unreadable, another", std::nullopt, "work", {{"accounts", "remove", "work"}},
         AccountsDraft::Result{"Účet \u2068jana\u2069 je odebraný.", false}, std::nullopt},
        {"used by projects", listed, "work", {}, std::nullopt,
         std::vector<std::string>{"group/app", "group/lib"}},
        {"listed default, unused", R"({"accounts":[{"id":"default"}]})", "default",
         {{"accounts", "remove", "default"}},
         AccountsDraft::Result{"Účet \u2068jana\u2069 je odebraný.", false}, std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryAccounts fresh;
        fresh.config = c.config;
        AccountsDraft subject(fresh);
        subject.load();
        settleEvents();
        fresh.calls.clear();
        // The first account is copied and just its id replaced, so a case can remove "default"
        // without an answer of its own. The name stays "jana", which is why each result line shows
        // it.
        AccountsReport::Account account = subject.report()->accounts.front();
        account.id = c.id;
        subject.remove(account);
        settleEvents();
        // A successful removal is followed by a reload, so the removals are picked out by the
        // second word of the command.
        std::vector<std::vector<std::string>> removals;
        for (const auto& call : fresh.calls)
            if (call.size() > 1 && call[1] == "remove") removals.push_back(call);
        EXPECT_EQ(removals, c.calls) << c.name;
        EXPECT_EQ(subject.result(), c.result) << c.name;
        EXPECT_EQ(subject.pendingRemoval().has_value(), c.pending.has_value()) << c.name;
        if (c.pending && subject.pendingRemoval()) {
            EXPECT_EQ(subject.pendingRemoval()->projects, *c.pending);
            EXPECT_EQ(subject.pendingRemoval()->id(), c.id);
            const auto plan = AccountsPlan::make(subject, now);
            ASSERT_TRUE(plan.confirmation);
            EXPECT_EQ(plan.confirmation->title, "Odebrat účet \u2068jana\u2069?");
            // "listed" gives two projects to "work" and one to "gh", so the message must count and
            // name two, and leave out o/r.
            EXPECT_EQ(
                plan.confirmation->message,
                "Účet čte 2 projekty: \u2068group/app\u2069, \u2068group/lib\u2069. Odebráním účtu se z "
                "hlídaných odeberou i ony.");
        }
        const bool reloaded =
            std::count(fresh.calls.begin(), fresh.calls.end(), std::vector<std::string>{"accounts", "--json"}) > 0;
        // A refusal and a pending question run nothing, so there is nothing to read again either.
        EXPECT_EQ(reloaded, !c.calls.empty()) << c.name << ": a removal reloads";
    }
}

TEST_F(AccountsDraftTest, AConfirmedRemovalTakesTheProjectsAndACancelledOneNothing) {
    host.config = R"({"accounts":[{"id":"work"}],"projects":[{"path":"group/app","account":"work"}]})";
    loaded();
    // Kept as a copy, so the same account can be removed again later in the test, whatever happens
    // to the report.
    const AccountsReport::Account work = draft.report()->accounts.front();
    draft.remove(work);
    ASSERT_TRUE(draft.pendingRemoval());
    draft.dismissRemoval();
    EXPECT_FALSE(draft.pendingRemoval());
    // The dismissal cleared the pending removal, so a late confirmation finds nothing to act on
    // and no command may run.
    draft.confirmRemoval();
    EXPECT_TRUE(host.calls.empty()) << "nothing pending, nothing run";

    draft.remove(work);
    host.changes.held = true;
    // The question is closed and the account marked busy at once, while the bot's answer is still
    // held. The flag for the projects is what sets this command apart from a removal without a
    // question.
    draft.confirmRemoval();
    EXPECT_FALSE(draft.pendingRemoval());
    EXPECT_EQ(host.calls, (std::vector<std::vector<std::string>>{{"accounts", "remove", "work", "--with-projects"}}));
    EXPECT_TRUE(draft.isBusy("work"));
    const AccountsPlan busy = AccountsPlan::make(draft, now);
    EXPECT_EQ(busy.accounts.front().removeTitle, "Odebírám…");
    EXPECT_FALSE(busy.accounts.front().removeEnabled);
    EXPECT_TRUE(busy.accounts.back().removeEnabled) << "other rows stay usable";
    // This account has a project and would normally raise the question, but while its removal runs
    // the request is dropped before that.
    draft.remove(work);
    EXPECT_EQ(host.calls.size(), 1u) << "a running removal drops another of the same account";
    // The error is set after the command started, which works because the host reads it once the
    // gate opens.
    host.removeError = "tessaline accounts remove work exited with status 1: accounts remove: no account \"work\"";
    host.changes.release();
    settleEvents();
    EXPECT_EQ(draft.result(),
              (AccountsDraft::Result{"Odebrání účtu se nepovedlo: tessaline accounts remove work exited with status 1: "
                                     "accounts remove: no account \"work\"",
                                     true}));
    EXPECT_TRUE(draft.report()) << "a failure keeps the report";
    EXPECT_TRUE(draft.busy().empty());
}

// The clock stands at 2027-01-15 08:00 UTC. The first token ends 16 hours later, on the next date,
// so the note says tomorrow. The second ends on the 20th, which is five dates away although less
// than five full days. One five months ahead gets no note, and one already past is called expired.
TEST(AccountsPlan, RowsShowAProblemBeforeTheExpiryAndNoRemovalOfTheImplicitAccount) {
    MemoryAccounts host;
    host.accountsAnswer = [] {
        return std::string(
            R"({"accounts":[{"id":"default","forge":"gitlab","host":"gitlab.com","tokenSource":"auto","ok":true,)"
            R"("expiresAt":"2027-01-16T00:00:00Z"},)"
            R"({"id":"soon","forge":"github","host":"github.com","ok":true,"expiresAt":"2027-01-20T00:00:00Z"},)"
            R"({"id":"far","forge":"bitbucket","host":"bitbucket.org","name":"Ann","ok":true,"expiresAt":"2027-06-20T00:00:00Z"},)"
            R"({"id":"both","forge":"gitlab","host":"g","ok":false,"problem":"401","expiresAt":"2027-01-16T00:00:00Z"},)"
            R"({"id":"gone","forge":"forgejo","host":"f","tokenSource":"weird","ok":true,"expiresAt":"2027-01-01T00:00:00Z"}]})");
    };
    AccountsDraft draft(host);
    draft.load();
    settleEvents();
    ASSERT_TRUE(draft.implicitAccount());
    AccountsPlan plan = AccountsPlan::make(draft, now);
    ASSERT_EQ(plan.accounts.size(), 5u);
    struct Expect {
        std::string title, forge, source;
        std::optional<std::string> problem, expiry;
    };
    // A name is shown in place of the id, a token source that is absent is called unknown, and a
    // forge or source the plan has no words for appears as the bot wrote it. The account "both"
    // would expire tomorrow, but its problem takes the place of that note.
    const std::vector<Expect> expected{
        {"default", "GitLab", "token z GITLAB_TOKEN, z vloženého souboru nebo z glab", std::nullopt, "Token vyprší zítra."},
        {"soon", "GitHub", "zdroj tokenu neznámý", std::nullopt, "Token vyprší za 5 dní."},
        {"Ann", "Bitbucket", "zdroj tokenu neznámý", std::nullopt, std::nullopt},
        {"both", "GitLab", "zdroj tokenu neznámý", "401", std::nullopt},
        {"gone", "forgejo", "weird", std::nullopt, "Token vypršel."},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AccountRowPlan& row = plan.accounts[i];
        EXPECT_EQ(row.title, expected[i].title);
        EXPECT_EQ(row.forge, expected[i].forge);
        EXPECT_EQ(row.tokenSource, expected[i].source);
        EXPECT_EQ(row.problem, expected[i].problem) << row.id;
        EXPECT_EQ(row.expiryNote, expected[i].expiry) << row.id;
        EXPECT_FALSE(row.removable) << "the configuration lists no accounts";
    }
    EXPECT_EQ(plan.implicitHint, AccountsPlan::implicitAccountHint);
    EXPECT_FALSE(plan.progress);
    EXPECT_FALSE(plan.logins);
    EXPECT_EQ(plan.reloadTitle, "Obnovit");
    EXPECT_EQ(plan.discoverTitle, "Najít přihlášení");

    host.config = R"({"accounts":[{"id":"default"}]})";
    // The held load shows the plan in between: the reload button is disabled and renamed. The
    // change of the configuration takes effect once the load ends, and the row can then be
    // removed.
    host.loads.held = true;
    draft.load();
    plan = AccountsPlan::make(draft, now);
    EXPECT_TRUE(plan.progress);
    EXPECT_EQ(plan.reloadTitle, "Načítám…");
    EXPECT_FALSE(plan.reloadEnabled);
    host.loads.release();
    settleEvents();
    plan = AccountsPlan::make(draft, now);
    EXPECT_TRUE(plan.accounts.front().removable);
    EXPECT_EQ(plan.accounts.front().removeTitle, "Odebrat");
    EXPECT_FALSE(plan.implicitHint);
}

// An empty list can mean three things: not asked yet, being read, or really empty. The loading
// hint stands for the second, and the first and last share one text.
TEST(AccountsPlan, TheHintsStandingInForEmptyLists) {
    MemoryAccounts host;
    AccountsDraft draft(host);
    EXPECT_EQ(AccountsPlan::make(draft, now).accountsHint, AccountsPlan::emptyHint);
    host.loads.held = true;
    draft.load();
    EXPECT_EQ(AccountsPlan::make(draft, now).accountsHint, AccountsPlan::loadingHint);
    // The answer is replaced while the load waits, and the host works it out after the release, so
    // this load already brings the empty list.
    host.accountsAnswer = [] { return std::string(R"({"accounts":[]})"); };
    host.loads.release();
    settleEvents();
    const AccountsPlan plan = AccountsPlan::make(draft, now);
    EXPECT_EQ(plan.accountsHint, AccountsPlan::emptyHint);
    EXPECT_FALSE(plan.implicitHint) << "only beside an account";

    draft.discover();
    settleEvents();
    const AccountsPlan found = AccountsPlan::make(draft, now);
    ASSERT_TRUE(found.logins);
    ASSERT_EQ(found.logins->size(), 2u);
    EXPECT_EQ(found.logins->at(0).title, "demo");
    EXPECT_EQ(found.logins->at(0).caption, "gitlab.com");
    EXPECT_EQ(found.logins->at(0).tokenSource, "přihlášení v glab");
    EXPECT_EQ(found.logins->at(0).addHelp, "Přidá přihlášení jako účet; token bot čte z glab při každém použití.");
    // The help depends on whether the login works now. A failing one warns that the account will
    // fail until the login is repaired and names the command for it, and adding stays possible.
    EXPECT_EQ(found.logins->at(1).addHelp,
              "Přihlášení teď nefunguje. Účet se přidá, ale bude selhávat, dokud přihlášení neopravíte (gh auth login).");
    EXPECT_EQ(found.logins->at(1).problem, "gh: not logged in");
    EXPECT_TRUE(found.logins->at(1).addEnabled) << "a failing login can still be added";
    EXPECT_FALSE(found.loginsHint);
}

// ---- The add-account form ----

class AddAccountFormTest : public ::testing::Test {
protected:
    MemoryAccounts host;
    AccountsDraft draft{host};
    // The form reports into the draft above: a successful add sets the draft's result and reloads
    // its accounts, while objections and failures stay in the form.
    AddAccountForm form{host, draft};
};

TEST_F(AddAccountFormTest, AnotherForgeBringsItsHostUnlessTheUserTypedOne) {
    EXPECT_EQ(form.forge(), Forge::github);
    EXPECT_EQ(form.host(), "github.com");
    struct Case {
        std::string host;
        Forge to;
        std::string expected;
    };
    // A host gives way to that of the new forge when it is blank or the standard host of any of
    // these forges, after trimming and without regard to scheme, case or a final slash. The fifth
    // case has bitbucket.org while GitLab is chosen, so it need not be the host of the forge just
    // left.
    const std::vector<Case> cases{
        {"github.com", Forge::gitlab, "gitlab.com"},
        {" HTTPS://GitHub.com/ ", Forge::gitlab, "gitlab.com"},
        {"", Forge::bitbucket, "bitbucket.org"},
        {"   ", Forge::gitlab, "gitlab.com"},
        {"bitbucket.org", Forge::github, "github.com"},
        {"git.example.com", Forge::gitlab, "git.example.com"},
        {"git.example.com:8443", Forge::bitbucket, "git.example.com:8443"},
    };
    for (const Case& c : cases) {
        // Another forge is chosen first, so that the later change to the wanted one is a real
        // change. The host is typed after it, as the choice of a forge may replace the text.
        form.setForge(c.to == Forge::github ? Forge::gitlab : Forge::github);
        form.setHost(c.host);
        (void)form.add("");
        // The empty token makes sure there is at least one objection, whatever the host, so that
        // the change of forge has something to clear.
        ASSERT_FALSE(form.problems().empty());
        form.setForge(c.to);
        EXPECT_EQ(form.host(), c.expected) << c.host;
        EXPECT_TRUE(form.problems().empty()) << "a new forge clears the objections";
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(AddAccountFormTest, TheFormsObjectionsSendNothing) {
    struct Case {
        std::string host, user, token;
        std::vector<std::string> problems;
    };
    const std::string badHost = "Host má mít jen název (případně s portem), bez https:// a bez cesty.";
    const std::vector<Case> cases{
        {"", "", "", {"Zadejte host, například github.com.", "Vložte token."}},
        {"https://", "", " \n\t", {"Zadejte host, například github.com.", "Vložte token."}},
        {"javascript:alert(1)", "", "t", {badHost}},
        {"javascript:", "", "t", {badHost}},
        {"-evil.com", "", "t", {badHost}},
        {"host:80:81", "", "t", {badHost}},
        {"host name", "", "t", {badHost}},
        {"gitlab.example.com", "jan novák", "t", {"Uživatel nesmí obsahovat mezery."}},
        {"gitlab.example.com", "jan\tx", "", {"Uživatel nesmí obsahovat mezery.", "Vložte token."}},
    };
    for (const Case& c : cases) {
        form.setHost(c.host);
        form.setUser(c.user);
        EXPECT_FALSE(form.add(c.token)) << c.host;
        EXPECT_EQ(form.problems(), c.problems) << c.host;
        EXPECT_EQ(form.host(), c.host) << "the fields keep their text";
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(AddAccountFormTest, AHostWithASchemeAPathAndAPortIsSentBare) {
    struct Case {
        std::string typed;
        std::string sent;
    };
    const std::vector<Case> cases{
        {"  HTTPS://GitLab.Example.COM/group/app?x=1 \n", "gitlab.example.com"},
        {"http://git.example.com:8443/", "git.example.com:8443"},
        {"git.example.com:8443", "git.example.com:8443"},
        {"GitHub.com", "github.com"},
    };
    host.changes.held = true;
    for (const Case& c : cases) {
        // Each case gets a new host, draft and form, so the first call is the add of that case and
        // the result line is its own.
        MemoryAccounts fresh;
        AccountsDraft subject(fresh);
        AddAccountForm card(fresh, subject);
        card.setHost(c.typed);
        EXPECT_TRUE(card.add("  ghp_secret 1\n"));
        settleEvents();
        ASSERT_EQ(fresh.calls.size(), 2u) << c.typed; // the add and the reload
        // The host is sent in lower case without scheme, path or query, and a port is kept. The
        // user field is empty, so there is no user argument, and the token shows in the arguments
        // just as the flag that it comes on standard input.
        EXPECT_EQ(fresh.calls.front(), (std::vector<std::string>{"accounts", "add", "--forge", "github", "--host", c.sent,
                                                                 "--token-stdin"}));
        EXPECT_EQ(fresh.tokens.front(), "  ghp_secret 1\n") << "the model trims it on its way to standard input";
        EXPECT_EQ(subject.result(),
                  (AccountsDraft::Result{"Účet GitHub (" + c.sent + ") je přidaný.", false}));
        EXPECT_EQ(card.host(), c.typed) << "the host stays for the next account";
    }
}

TEST_F(AddAccountFormTest, ASuccessEmptiesTheUserAndReloadsAFailureExplainsItself) {
    draft.load();
    settleEvents();
    host.calls.clear();
    form.setForge(Forge::bitbucket);
    form.setUser("ann@example.com");
    // Both gates are held, so the test can stop twice: while the add runs, and after it, when the
    // accounts are being read again.
    host.changes.held = true;
    host.loads.held = true;
    EXPECT_TRUE(form.add("ATBB-token"));
    EXPECT_TRUE(form.adding());
    EXPECT_FALSE(form.add("again")) << "one add at a time";
    // The form stays editable; what was sent keeps the values of the click.
    form.setUser("other@example.com");
    host.changes.release();
    settleEvents();
    EXPECT_EQ(host.calls.front(),
              (std::vector<std::string>{"accounts", "add", "--forge", "bitbucket", "--host", "bitbucket.org", "--user",
                                        "ann@example.com", "--token-stdin"}));
    EXPECT_FALSE(form.adding());
    // The field is emptied although the user changed it during the add, and the bot still got the
    // name from the moment of the click.
    EXPECT_EQ(form.user(), "");
    EXPECT_EQ(draft.result(), (AccountsDraft::Result{"Účet Bitbucket (bitbucket.org) je přidaný.", false}));
    EXPECT_FALSE(draft.report()) << "the accounts are reloaded";
    EXPECT_TRUE(draft.loading());
    host.loads.release();
    settleEvents();

    struct Case {
        std::string error;
        std::string failure;
    };
    const std::string recipe =
        "zvolte „Create API token with scopes“, aplikaci Bitbucket a rozsahy read:user:bitbucket, "
        "read:workspace:bitbucket, read:repository:bitbucket, read:pullrequest:bitbucket, write:pullrequest:bitbucket, "
        "read:pipeline:bitbucket";
    // The missing scopes are recognised by the wording of the bot's message, here in capitals to
    // show that case does not matter. That text is replaced by instructions, while another failure
    // keeps the message and gets a request to paste the token again.
    const std::vector<Case> cases{
        {"tessaline accounts add --forge bitbucket exited with status 1: the token HAS NO BITBUCKET SCOPES",
         "Bitbucket token odmítl: je to API token Atlassianu bez rozsahů pro Bitbucket. Na stránce tokenu " + recipe +
             " a nový token vložte sem."},
        {"tessaline accounts add exited with status 1: the forge refused the token ***",
         "tessaline accounts add exited with status 1: the forge refused the token *** Vložte token znovu."},
    };
    for (const Case& c : cases) {
        host.addError = c.error;
        form.setUser("ann@example.com");
        // The success above left its line in the draft. It is cleared first, so a result found
        // after the failure could come just from the failed add.
        draft.setResult(std::nullopt);
        EXPECT_TRUE(form.add("t"));
        settleEvents();
        EXPECT_EQ(form.failure(), c.failure);
        EXPECT_FALSE(draft.result()) << "a failed add leaves the tab's result alone";
        EXPECT_EQ(form.user(), "ann@example.com");
    }
}

// Bitbucket has a single host, so its page can be opened whatever the field holds. The other
// forges need a text that passes as a host once its scheme and path are taken off.
TEST_F(AddAccountFormTest, TheTokenPageNeedsAHostExceptForBitbucket) {
    struct Case {
        Forge forge;
        std::string host;
        bool enabled;
    };
    const std::vector<Case> cases{
        {Forge::github, "github.com", true},   {Forge::github, "", false},
        {Forge::gitlab, "javascript:x", false}, {Forge::gitlab, "https://git.example.com/a", true},
        {Forge::bitbucket, "", true},           {Forge::bitbucket, "javascript:x", true},
    };
    for (const Case& c : cases) {
        form.setForge(c.forge);
        // The host is set after the forge, since a new forge may put its own host into the field.
        form.setHost(c.host);
        EXPECT_EQ(form.canOpenTokenPage(), c.enabled) << c.host;
    }
    form.setForge(Forge::gitlab);
    form.setHost(" https://Git.Example.com/a ");
    form.openTokenPage();
    form.setHost("javascript:x");
    form.openTokenPage();
    // Two requests were made but one page is noted: the second host was not valid, and the first
    // arrived in lower case without its scheme and path.
    EXPECT_EQ(host.tokenPages, (std::vector<std::pair<Forge, std::string>>{{Forge::gitlab, "git.example.com"}}));
    EXPECT_EQ(AddAccountForm::hostTitle(Forge::gitlab), "např. gitlab.com");
    EXPECT_EQ(AddAccountForm::hostFooter(Forge::bitbucket), "Bitbucket Cloud má jediný host, bitbucket.org.");
    EXPECT_FALSE(AddAccountForm::hostFooter(Forge::github));
}

// ---- The accounts commands of a bot that does not answer ----

class SlowAccountsTest : public ConfigWriteTest {
protected:
    // The boot clock is shared by the whole process and the test's function holds a pointer to
    // this fixture, so it has to be taken back before the fixture goes away and other tests run.
    void TearDown() override { Subprocess::setBootClock({}); }
};

TEST_F(SlowAccountsTest, AHangingBotEndsInTheCommandsTimeOutWithoutWaitingForIt) {
    scenario(R"({"accounts":{"hang":true},"accounts --discover":{"hang":true}})");
    makeModel();
    settle();
    AppModelHosts hosts(*model_);
    AccountsDraft draft(hosts);
    // The clock jumps past both time-outs once the bot has been asked.
    Subprocess::setBootClock([this] {
        const bool asked = countCalls({"accounts", "--json"}) > 0 && countCalls({"accounts", "--discover", "--json"}) > 0;
        return Subprocess::bootTime() + (asked ? std::chrono::nanoseconds(std::chrono::seconds(200))
                                               : std::chrono::nanoseconds(0));
    });
    draft.load();
    draft.discover();
    // Neither command gets an answer, so both flags can fall just through the time-outs, and the
    // jump of 200 seconds brings them about without a real wait of that length.
    ASSERT_TRUE(waitUntil([&] { return !draft.loading() && !draft.discovering(); }));
    ASSERT_TRUE(draft.error());
    ASSERT_TRUE(draft.discoveryError());
    EXPECT_EQ(draft.error()->rfind("tessaline accounts --json ", 0), 0u) << *draft.error();
    // The expected words are made from the command's own time-out, so the test holds if that
    // constant changes, as long as the jump still exceeds it. The discovery is compared with its
    // separate constant below.
    EXPECT_NE(draft.error()->find(ProcessEnding::timedOut(BotCLI::accountsTimeout).description()), std::string::npos)
        << *draft.error();
    EXPECT_EQ(draft.discoveryError()->rfind("tessaline accounts --discover --json ", 0), 0u) << *draft.discoveryError();
    EXPECT_NE(draft.discoveryError()->find(ProcessEnding::timedOut(BotCLI::discoverAccountsTimeout).description()),
              std::string::npos)
        << *draft.discoveryError();
    EXPECT_FALSE(draft.report());
}

} // namespace
} // namespace tessaline::testing
