// The ticket-source block of a project row without widgets: what the picker,
// the fields and the summary show, and the two secrets: trimmed before use,
// emptied as soon as they are handed on, never kept after a failure, and a
// Linear key name that would leave its folder refused with a clear line.
#include "model/model_fixture.h"

#include "core/status_report.h"
#include "model/settings/app_model_tickets.h"
#include "model/settings/ticket_secrets.h"
#include "model/settings/tickets_editor_plan.h"
#include "model/shared_result.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline {
namespace {

// Lets the coroutine waiting on a finished result run on, so that the message and the callback can
// be checked. Linear key saves answer directly and don't need it.
void settleEvents() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

// Storing a Jira token waits until the test finishes its result, while saving a Linear key answers
// at once with keyAnswer. Both record exactly what the entry handed over, which is how the tests
// see the trimming.
class FakeTicketsHost : public TicketsHost {
public:
    struct Store {
        JiraTokenRequest request;
        std::string token;
        SharedResult<JiraTokenResult> result;
    };
    std::vector<Store> stores;
    struct Save {
        std::string key;
        std::string project;
    };
    std::vector<Save> saves;
    // The file path and an optional error, where no error means the key was written. The path is
    // returned as set here, whatever project is asked for.
    KeySave keyAnswer{"/home/u/.config/tessaline/linear-keys/web", std::nullopt};
    int pagesOpened = 0;

    QCoro::Task<JiraTokenResult> storeJiraToken(JiraTokenRequest request, std::string token) override {
        stores.push_back({std::move(request), std::move(token), {}});
        // A copy sharing the stored entry's state: the test finishes stores[i].result and this
        // wait ends, even if the vector has moved its elements since.
        const auto result = stores.back().result;
        co_return co_await result;
    }
    KeySave saveLinearKey(const std::string& key, const std::string& project) override {
        saves.push_back({key, project});
        return keyAnswer;
    }
    void openJiraTokenPage() override { ++pagesOpened; }
};

// Fields that pass every check, so a test sees problems only when it changes something. A token
// file means the config already names a file to read the token from.
JiraTickets completeJira(std::optional<std::string> tokenFile = std::nullopt) {
    return {"firma.atlassian.net", "QRT", "jana@firma.cz", std::move(tokenFile), std::nullopt};
}

// The project name is filled in only for a token both stored and verified, so the other outcomes
// have no name to show.
JiraTokenResult answer(bool ok, bool verified, std::optional<std::string> problem = std::nullopt) {
    JiraTokenResult result;
    result.ok = ok;
    result.verified = verified;
    result.problem = std::move(problem);
    if (ok && verified) result.projectName = "Quarterly";
    return result;
}

// ---- The plan ----

StatusReport reportWith(const std::string& json) { return StatusReport::parse(json); }

// The first option spells out what inheriting means now. Without a report no team is known and it
// says "žádné"; with the team " KEB " in the report the key is trimmed and it says "Linear KEB".
TEST(TicketsEditorPlan, PickerTitlesFollowTheReportsLinearTeam) {
    const WatchedProject project = WatchedProject::make("web/app");
    // The inputs are plain pointers to values owned by the caller, which must live until make
    // returns. A null one means that piece isn't known, such as a report not yet read.
    TicketsEditorPlan::Inputs inputs;
    // drafted is the project as it stands in the draft and is null once it is removed there; shown
    // is the value the row itself holds.
    inputs.drafted = &project;
    inputs.shown = &project;
    std::vector<std::string> titles;
    for (const auto& option : TicketsEditorPlan::make(inputs).options) titles.push_back(option.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"podle configu (žádné)", "Linear", "Jira", "žádné"}));

    const StatusReport report = reportWith(R"({"config":{"linear":{"teamKey":" KEB "}},"projects":[]})");
    inputs.report = &report;
    EXPECT_EQ(TicketsEditorPlan::make(inputs).options.front().title, "podle configu (Linear KEB)");
    EXPECT_EQ(TicketsEditorPlan::make(inputs).options.front().source, TicketSource::inherited);
}

// teamKey tells an absent field from a blank one: an empty team is still Linear and gives "", so
// its field can be shown and filled, while the other sources give no value at all.
TEST(TicketsEditorPlan, ShowsWhatTheProjectsSourceNeeds) {
    struct Case {
        const char* name;
        WatchedProject::Tickets tickets;
        TicketSource source;
        std::optional<std::string> teamKey;
        bool jira;
    };
    const std::vector<Case> cases{
        {"inherited", WatchedProject::Tickets::inherited(), TicketSource::inherited, std::nullopt, false},
        {"none", WatchedProject::Tickets::none(), TicketSource::none, std::nullopt, false},
        {"own team", WatchedProject::Tickets::team("KEB", "/k"), TicketSource::linear, "KEB", false},
        {"empty team", WatchedProject::Tickets::team(""), TicketSource::linear, "", false},
        {"jira", WatchedProject::Tickets::jira(completeJira()), TicketSource::jira, std::nullopt, true},
    };
    for (const auto& c : cases) {
        WatchedProject project = WatchedProject::make("web/app");
        project.tickets = c.tickets;
        TicketsEditorPlan::Inputs inputs;
        inputs.drafted = &project;
        inputs.shown = &project;
        const TicketsEditorPlan plan = TicketsEditorPlan::make(inputs);
        EXPECT_EQ(plan.source, c.source) << c.name;
        EXPECT_EQ(plan.teamKey, c.teamKey) << c.name;
        EXPECT_EQ(plan.jira.has_value(), c.jira) << c.name;
    }
}

// With no drafted project the picker falls back to none, but the Jira fields still come from the
// shown value, so the row keeps its contents while it waits to be removed.
TEST(TicketsEditorPlan, AProjectGoneFromTheDraftReadsNoneUntilItsRowGoes) {
    WatchedProject shown = WatchedProject::make("web/app");
    shown.tickets = WatchedProject::Tickets::jira(completeJira());
    TicketsEditorPlan::Inputs inputs;
    inputs.shown = &shown;
    const TicketsEditorPlan plan = TicketsEditorPlan::make(inputs);
    EXPECT_EQ(plan.source, TicketSource::none);
    ASSERT_TRUE(plan.jira);
    EXPECT_EQ(plan.jira->jira, completeJira()); // the row's own value
}

// Blank fields give three problems and a summary that says only that the details are incomplete.
// Complete fields give none, and a token file adds the hint.
TEST(TicketsEditorPlan, JiraFieldsAndTheirProblems) {
    WatchedProject project = WatchedProject::make("web/app");
    project.tickets = WatchedProject::Tickets::jira(JiraTickets{});
    TicketsEditorPlan::Inputs inputs;
    inputs.drafted = &project;
    inputs.shown = &project;
    // Used to shorten the path in the hint: /home/jana/jira.token is shown as ~/jira.token.
    inputs.home = "/home/jana";
    TicketsEditorPlan plan = TicketsEditorPlan::make(inputs);
    ASSERT_TRUE(plan.jira);
    EXPECT_EQ(plan.jira->problems.size(), 3u);
    EXPECT_FALSE(plan.jira->tokenFileHint);
    EXPECT_EQ(plan.summary, "Jira · údaje zatím nejsou úplné");

    // The inputs point at this project, so the next make sees the new tickets without setting them
    // again.
    project.tickets = WatchedProject::Tickets::jira(completeJira("/home/jana/jira.token"));
    plan = TicketsEditorPlan::make(inputs);
    EXPECT_TRUE(plan.jira->problems.empty());
    EXPECT_EQ(plan.jira->tokenFileHint,
              "Token se čte ze souboru ~/jira.token (z configu). Uložením nového tokenu ho nahradíte tokenem, "
              "který bot uloží sám.");
}

// Goes through three stages: no report, a token stored in this window, and a report that lists the
// project. Until the last one the summary describes the draft and adds that it takes effect after
// saving.
TEST(TicketsEditorPlan, SummaryDescribesTheDraftUntilSavedAndListed) {
    WatchedProject project = WatchedProject::make("web/app");
    project.tickets = WatchedProject::Tickets::jira(completeJira());
    // Equal to the draft, so nothing is unsaved here. The note about saving still appears, because
    // no report lists the project yet.
    const std::vector<WatchedProject> original{project};
    TicketsEditorPlan::Inputs inputs;
    inputs.drafted = &project;
    inputs.shown = &project;
    inputs.original = &original;

    // Without a report: the draft, and the token the bot has not stored.
    EXPECT_EQ(TicketsEditorPlan::make(inputs).summary,
              "Jira QRT · firma.atlassian.net · token chybí · projeví se po uložení");

    // A token stored while the window is open counts before the next report.
    const std::set<std::string> stored{"firma.atlassian.net"};
    // Keyed by site, not by project: the token counts for the site the Jira fields name.
    inputs.storedTokenSites = &stored;
    EXPECT_EQ(TicketsEditorPlan::make(inputs).summary,
              "Jira QRT · firma.atlassian.net · token uložený · projeví se po uložení");

    // Saved and listed: as the bot reports it, with the last ticket read.
    const StatusReport report = reportWith(
        R"({"config":{},"projects":[{"path":"web/app","key":"web/app","forge":"gitlab","host":"g","account":"a",)"
        R"("tickets":{"source":"jira","projectKey":"QRT","site":"firma.atlassian.net","credential":"stored",)"
        R"("credentialPresent":true}}]})");
    // Found by the project's key from the report, and the ticket is shown in the case it was
    // recorded in.
    const std::map<std::string, std::string> last{{"web/app", "qrt-12"}};
    inputs.report = &report;
    inputs.lastTickets = &last;
    // Taken away so that "token uložený" must now come from the report's own credential fields.
    inputs.storedTokenSites = nullptr;
    EXPECT_EQ(TicketsEditorPlan::make(inputs).summary,
              "Jira QRT · firma.atlassian.net · token uložený · poslední review: qrt-12");
}

// ---- The Jira token ----

TEST(JiraTokenEntry, WhenATokenMayBeStored) {
    const std::vector<std::string> none;
    const std::vector<std::string> some{"Jira: zadejte klíč projektu, například QRT."};
    struct Case {
        std::string secret;
        const std::vector<std::string>* problems;
        bool expected;
    };
    const std::vector<Case> cases{
        {"", &none, false},         {" \n\t ", &none, false}, {"tok", &none, true},
        {" tok\n", &none, true},    {"tok", &some, false},
    };
    for (const auto& c : cases) {
        JiraTokenEntry entry;
        entry.setSecret(c.secret);
        EXPECT_EQ(entry.canStore(*c.problems), c.expected) << '"' << c.secret << '"';
    }
    EXPECT_EQ(JiraTokenEntry::buttonTooltip(none), "Bot token ověří dotazem na projekt a uloží ho jen pro sebe.");
    EXPECT_EQ(JiraTokenEntry::buttonTooltip(some),
              "Nejdřív vyplňte správně web, projekt a e-mail: s nimi bot token ověří.");
}

// The secret leaves the field when store is called, not when the answer comes, so it isn't kept
// while the bot verifies it. Everything up to the finish is checked without settling events.
TEST(JiraTokenEntry, TheTrimmedTokenGoesOutAndTheFieldEmptiesAtOnce) {
    FakeTicketsHost host;
    JiraTokenEntry entry;
    std::vector<std::string> storedSites;
    entry.setSecret("  ATATT-secret-1 \n");
    entry.store(host, completeJira(), [&](const std::string& site) { storedSites.push_back(site); });

    ASSERT_EQ(host.stores.size(), 1u);
    EXPECT_EQ(host.stores[0].token, "ATATT-secret-1");
    EXPECT_EQ(host.stores[0].request, (JiraTokenRequest{"firma.atlassian.net", "jana@firma.cz", "QRT"}));
    EXPECT_FALSE(entry.hasSecret());
    EXPECT_TRUE(entry.storing());
    EXPECT_EQ(entry.buttonTitle(), "Ukládám…");
    EXPECT_FALSE(entry.canStore({})); // one store at a time
    EXPECT_FALSE(entry.message());

    // The site is recorded only now: the callback waits for the bot to confirm that the token is
    // stored.
    host.stores[0].result.finish(answer(true, true));
    settleEvents();
    EXPECT_FALSE(entry.storing());
    EXPECT_EQ(entry.buttonTitle(), "Uložit token");
    EXPECT_EQ(entry.message(), (SecretMessage{"Token je ověřený a uložený (projekt Quarterly).", false}));
    EXPECT_EQ(storedSites, std::vector<std::string>{"firma.atlassian.net"});
}

// ok decides whether the site is recorded and whether the message is an error; verified only
// changes the wording. A token stored but not verified therefore still counts as stored.
TEST(JiraTokenEntry, OutcomesOfAStore) {
    struct Case {
        const char* name;
        JiraTickets jira;
        JiraTokenResult result;
        SecretMessage message;
        bool recorded;
    };
    // The token file matters only on success: the config still names that file, so the message
    // adds that the change reaches the config with the save button. On refusal the bot's problem
    // starts the message, or a fixed sentence when it gave none.
    const std::vector<Case> cases{
        {"verified, token from a file", completeJira("/t"), answer(true, true),
         {"Token je ověřený a uložený (projekt Quarterly). Do configu se zapíše tlačítkem Uložit.", false}, true},
        {"stored, not verified", completeJira(), answer(true, false, "Jira answered 401"),
         {"Token je uložený, ale bot ho neověřil: Jira answered 401.", false}, true},
        {"refused", completeJira("/t"), answer(false, false, "Jira refused the token"),
         {"Jira refused the token. Vložte token znovu.", true}, false},
        {"bot did not answer", completeJira(), answer(false, false), {"Bot token neuložil. Vložte token znovu.", true},
         false},
    };
    for (const auto& c : cases) {
        FakeTicketsHost host;
        JiraTokenEntry entry;
        bool recorded = false;
        entry.setSecret("tok");
        entry.store(host, c.jira, [&](const std::string&) { recorded = true; });
        ASSERT_EQ(host.stores.size(), 1u) << c.name;
        host.stores[0].result.finish(c.result);
        settleEvents();
        EXPECT_EQ(entry.message(), c.message) << c.name;
        EXPECT_EQ(recorded, c.recorded) << c.name;
        // Holds for refusals as well, which is why their messages ask for the token to be pasted
        // again.
        EXPECT_FALSE(entry.hasSecret()) << c.name;
    }
}

// store applies the same rules as canStore, so calling it directly can't get round a disabled
// button. The first call fails on a blank token, the second on an empty project key.
TEST(JiraTokenEntry, NothingGoesOutWithoutATokenOrWithIncompleteFields) {
    FakeTicketsHost host;
    JiraTokenEntry entry;
    entry.setSecret(" \n ");
    entry.store(host, completeJira(), {});
    entry.setSecret("tok");
    entry.store(host, JiraTickets{"firma.atlassian.net", "", "jana@firma.cz"}, {});
    EXPECT_TRUE(host.stores.empty());
    EXPECT_TRUE(entry.hasSecret()); // kept for when the fields are complete
}

// The entry is destroyed while its store is still waiting. What runs after the answer must not
// touch the entry, yet it must still call the callback, since the bot really has stored the token.
TEST(JiraTokenEntry, AStoreFinishesForTheDraftEvenWhenTheFieldsAreGone) {
    FakeTicketsHost host;
    std::vector<std::string> storedSites;
    {
        JiraTokenEntry entry;
        entry.setSecret("tok");
        // The callback refers to a list declared outside this block, so it is still valid when it
        // runs after the entry has gone.
        entry.store(host, completeJira(), [&](const std::string& site) { storedSites.push_back(site); });
    }
    host.stores[0].result.finish(answer(true, true));
    settleEvents();
    EXPECT_EQ(storedSites, std::vector<std::string>{"firma.atlassian.net"});
}

// The old message goes when the second store starts, so a refusal of the first token isn't read as
// an answer to the second. That store is left unfinished, which shows that clearing doesn't wait
// for it.
TEST(JiraTokenEntry, ANewStoreClearsThePreviousMessage) {
    FakeTicketsHost host;
    JiraTokenEntry entry;
    entry.setSecret("tok");
    entry.store(host, completeJira(), {});
    host.stores[0].result.finish(answer(false, false, "no"));
    settleEvents();
    ASSERT_TRUE(entry.message());
    entry.setSecret("tok2");
    entry.store(host, completeJira(), {});
    EXPECT_FALSE(entry.message());
}

// ---- The Linear key ----

TEST(LinearKeyEntry, SavesTheTrimmedKeyAndEmptiesTheFieldEitherWay) {
    struct Case {
        const char* name;
        TicketsHost::KeySave answer;
        SecretMessage message;
        std::vector<std::string> recorded;
    };
    const std::vector<Case> cases{
        {"written", {"/h/.config/tessaline/linear-keys/web", std::nullopt},
         {"Klíč je v /h/.config/tessaline/linear-keys/web; do configu se zapíše tlačítkem Uložit.", false},
         {"/h/.config/tessaline/linear-keys/web"}},
        {"failed", {"/h/.config/tessaline/linear-keys/web", "Uložení klíče se nepovedlo: disk je plný"},
         {"Uložení klíče se nepovedlo: disk je plný", true},
         {}},
    };
    for (const auto& c : cases) {
        FakeTicketsHost host;
        host.keyAnswer = c.answer;
        LinearKeyEntry entry;
        std::vector<std::string> recorded;
        entry.setSecret("\tlin_api_123  \n");
        // "web" is the project the key file is named after; it goes to the host unchanged, and
        // only the key is trimmed.
        entry.save(host, "web", [&](const std::string& file) { recorded.push_back(file); });
        ASSERT_EQ(host.saves.size(), 1u) << c.name;
        EXPECT_EQ(host.saves[0].key, "lin_api_123") << c.name;
        EXPECT_EQ(host.saves[0].project, "web") << c.name;
        EXPECT_FALSE(entry.hasSecret()) << c.name;
        EXPECT_EQ(entry.message(), c.message) << c.name;
        EXPECT_EQ(recorded, c.recorded) << c.name;
    }
}

// A blank key counts as no secret, so save returns without asking the host and without a message.
// The empty callback is never called.
TEST(LinearKeyEntry, ABlankKeyIsNotSaved) {
    FakeTicketsHost host;
    LinearKeyEntry entry;
    entry.setSecret("  \n");
    EXPECT_FALSE(entry.hasSecret());
    entry.save(host, "web", {});
    EXPECT_TRUE(host.saves.empty());
    EXPECT_FALSE(entry.message());
}

// The model's own key writes, in a temporary home.
class LinearKeyFileTest : public testing::SettledModelTest {};

// Uses the real host instead of the fake, because the check on the name belongs to the code that
// writes the file. The entry treats the refusal like any failed save: an error message, no
// callback, an emptied field.
TEST_F(LinearKeyFileTest, AKeyNameThatWouldLeaveItsFolderIsRefused) {
    AppModelTickets host(*model_);
    // Between them these names climb out at the start and in the middle, begin at the root,
    // contain an empty part, contain a "." part, or are empty altogether.
    for (const std::string project : {"../escape", "a/../../b", "/etc/passwd", "a//b", ".", "a/./b", ""}) {
        LinearKeyEntry entry;
        entry.setSecret("lin_api_1");
        bool recorded = false;
        entry.save(host, project, [&](const std::string&) { recorded = true; });
        ASSERT_TRUE(entry.message()) << project;
        EXPECT_TRUE(entry.message()->isError) << project;
        EXPECT_EQ(entry.message()->text, "Uložení klíče se nepovedlo: klíč projektu „" + project +
                                             "“ nejde použít jako název souboru")
            << project;
        EXPECT_FALSE(recorded) << project;
        EXPECT_FALSE(entry.hasSecret()) << project;
    }
    // Not even the folder may appear, so a name has to be refused before anything is created.
    EXPECT_FALSE(std::filesystem::exists(configDir() + "/linear-keys"));
    // Where "../escape" would land when resolved from the linear-keys folder.
    EXPECT_FALSE(std::filesystem::exists(configDir() + "/escape"));
}

// A slash between ordinary parts is allowed and becomes a subfolder, so the key group/web gives
// linear-keys/group/web.
TEST_F(LinearKeyFileTest, AKeyIsWrittenOwnerOnlyUnderItsProjectKey) {
    AppModelTickets host(*model_);
    LinearKeyEntry entry;
    entry.setSecret(" lin_api_2\n");
    std::string file;
    // The save has finished when this returns, so file already holds the path used below.
    entry.save(host, "group/web", [&](const std::string& written) { file = written; });
    EXPECT_EQ(file, configDir() + "/linear-keys/group/web");
    EXPECT_EQ(entry.message(),
              (SecretMessage{"Klíč je v " + file + "; do configu se zapíše tlačítkem Uložit.", false}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entry trims both ends of the key, so this newline is added by the write and isn't the
    // one typed into the field.
    EXPECT_EQ(text, "lin_api_2\n");
}

} // namespace
} // namespace tessaline
