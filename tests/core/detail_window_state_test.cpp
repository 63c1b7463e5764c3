/*
 * Checks the decisions behind the detail window of one merge request: which run fills the review
 * pane and with which notes, how load results change the state, what the title says, which runs
 * and jobs belong to it, and when to refresh. Small builders make runs, a detail around them and a
 * scope of two projects; tests then change single fields and ask again. Runs are listed newest
 * first, and a reference or record without a project counts as the default one. Times are fixed
 * and read in UTC, so the notes do not depend on the machine.
 */
#include "core/detail_window_state.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

Date at(const char* iso) {
    auto date = ISODate::parse(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

const Calendar utc("UTC");

// The id goes into both the run and its record, and an empty review document is enough for the run
// to count as reviewed. A malformed finish time is silently left absent here, unlike in at().
MergeRequestRun mrRun(std::string id, bool withReview, std::optional<std::string> finished = {},
                      std::string outcome = "posted") {
    MergeRequestRun run;
    run.id = id;
    run.record.id = id;
    run.record.iid = 42;
    run.record.outcome = std::move(outcome);
    if (finished) run.record.finishedAt = ISODate::parse(*finished);
    if (withReview) run.review = ReviewDocument{};
    return run;
}

MergeRequestDetail detail(std::vector<MergeRequestRun> runs, std::string forge = "gitlab") {
    MergeRequestDetail d;
    d.mr.iid = 42;
    d.mr.forge = std::move(forge);
    d.runs = std::move(runs);
    return d;
}

// One project is on GitLab and one on GitHub, so forge and label rules can be told apart by
// project. group/app is meant when no project is given.
ProjectScope scope() {
    ProjectScope s;
    s.reviewed = {"group/app", "group/lib"};
    s.defaultPath = "group/app";
    s.places["group/app"] =
        ProjectPlace{"group/app", "group/app", std::nullopt, "gitlab", "gitlab.example.com"};
    s.places["group/lib"] =
        ProjectPlace{"github.com/group/lib", "group/lib", std::nullopt, "github", "github.com"};
    return s;
}

// Folds the three possible outcomes of a pane into one string, so a table row can state both the
// kind and the run it expects.
std::string paneCase(const ReviewPane& pane) {
    if (pane.review()) return "review " + pane.review()->run.id;
    if (pane.runWithoutReview()) return "without " + pane.runWithoutReview()->run.id;
    return "none";
}

} // namespace

TEST(ReviewPaneChoice, Cases) {
    const Date now = at("2025-03-05T12:00:00Z");
    struct Case {
        const char* name;
        std::vector<MergeRequestRun> runs;
        std::optional<std::string> selected;
        std::string expected;
    };
    // A known pick wins even if that run has no review. Without a pick, or with an id that matches
    // no run, the first run with a review is taken: where b and c have one and a has none, that is
    // b.
    const Case cases[] = {
        {"no runs", {}, std::nullopt, "none"},
        {"no run has a review", {mrRun("a", false), mrRun("b", false)}, std::nullopt, "none"},
        {"first with review",
         {mrRun("a", false), mrRun("b", true), mrRun("c", true)},
         std::nullopt,
         "review b"},
        {"pick without review", {mrRun("a", true), mrRun("b", false)}, "b", "without b"},
        {"pick with review", {mrRun("a", true), mrRun("b", true)}, "b", "review b"},
        {"unknown pick is no pick", {mrRun("a", false), mrRun("b", true)}, "zz", "review b"},
        {"unknown pick and no review", {mrRun("a", false)}, "zz", "none"},
    };
    for (const Case& c : cases) {
        // The detail is a temporary that dies at the end of this statement, so the pane must not
        // point into it.
        const ReviewPane pane = detail(c.runs).pane(c.selected, now, utc);
        EXPECT_EQ(paneCase(pane), c.expected) << c.name;
        EXPECT_EQ(pane.run() == nullptr, pane.isNone()) << c.name;
    }
}

TEST(ReviewPaneChoice, Notes) {
    const Date now = at("2025-03-05T12:00:00Z");
    // Automatic choice with the newest run reviewed: no notes.
    MergeRequestDetail d = detail({mrRun("a", true, "2025-03-05T10:00:00Z"), mrRun("b", true)});
    EXPECT_EQ(d.pane(std::nullopt, now, utc).review()->notes, std::vector<std::string>{});

    // Two newer runs without review.
    d = detail({mrRun("a", false, "2025-03-05T10:00:00Z", "failed"), mrRun("b", false, {}, "failed"),
                mrRun("c", true, "2025-03-04T10:00:00Z")});
    // Two runs stand before the first reviewed one, hence (2). The newest is described by its
    // finish time and outcome; 10:00 falls on the same day as now, so no date is written.
    EXPECT_EQ(d.pane(std::nullopt, now, utc).review()->notes,
              std::vector<std::string>{"Novější běhy (2) review nemají; poslední (10:00): selhalo."});

    // A picked older run names the newest run's time, its start, or "?".
    d = detail({mrRun("a", true, "2025-03-05T10:05:00Z"), mrRun("b", true)}, "github");
    EXPECT_EQ(d.pane("b", now, utc).review()->notes,
              std::vector<std::string>{"Starší běh. Poslední běh PR je z 10:05."});
    d.runs[0].record.finishedAt.reset();
    // The start lies on the day before now, so the date is written too, and the hour loses its
    // leading zero: 09:07 becomes 9:07.
    d.runs[0].record.startedAt = at("2025-03-04T09:07:00Z");
    EXPECT_EQ(d.pane("b", now, utc).review()->notes,
              std::vector<std::string>{"Starší běh. Poslední běh PR je z 4. 3. 9:07."});
    d.runs[0].record.startedAt.reset();
    EXPECT_EQ(d.pane("b", now, utc).review()->notes,
              std::vector<std::string>{"Starší běh. Poslední běh PR je z ?."});
    // Picking the newest run itself adds no note.
    EXPECT_EQ(d.pane("a", now, utc).review()->notes, std::vector<std::string>{});
}

TEST(ReviewPaneChoice, ShadowAndHeadNotes) {
    const Date now = at("2025-03-05T12:00:00Z");
    MergeRequestDetail d = detail({mrRun("a", true, "2025-03-05T10:00:00Z", "shadow")});
    const std::string shadow = "Shadow: komentář se jen archivoval, do MR neodešel.";
    EXPECT_EQ(d.pane(std::nullopt, now, utc).review()->notes, std::vector<std::string>{shadow});
    // The shadow note goes away once the run has a publication whose outcome is posted. Having a
    // publication is not enough: with head-moved the note stays.
    d.runs[0].published = MergeRequestRun::Published{};
    d.runs[0].published->outcome = "posted";
    EXPECT_EQ(d.pane(std::nullopt, now, utc).review()->notes, std::vector<std::string>{});
    d.runs[0].published->outcome = "head-moved";
    EXPECT_EQ(d.pane(std::nullopt, now, utc).review()->notes, std::vector<std::string>{shadow});
    d.runs[0].published.reset();

    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> reviewed;
        bool note;
    };
    // Heads match when one is a prefix of the other, as abc1234 is of abc1234ff. If either head is
    // missing there is nothing to compare, so no note appears.
    const Case cases[] = {
        {"abc1234ff", "abc1234", false},  {"abc1234ff", std::nullopt, false},     {"abc1234ff", "", false},
        {std::nullopt, "abc1234", false}, {"def5678901234", "abc1234ffee", true},
    };
    for (const Case& c : cases) {
        d.mr.headSha = c.header;
        d.runs[0].review->headSha = c.reviewed;
        const auto notes = d.pane(std::nullopt, now, utc).review()->notes;
        if (c.note) {
            // Both hashes are cut to nine characters: abc1234ffee to abc1234ff and def5678901234
            // to def567890. The shadow note comes first.
            EXPECT_EQ(notes, (std::vector<std::string>{
                                 shadow, "Review se týká hlavy abc1234ff, MR je teď na def567890."}));
        } else {
            EXPECT_EQ(notes, std::vector<std::string>{shadow});
        }
    }
}

TEST(DetailState, LoadsFailuresAndRefresh) {
    MergeRequestDetailState state = MergeRequestDetailState::opening(MergeRequestRef{"group/lib", 42});
    EXPECT_EQ(state, (MergeRequestDetailState{MergeRequestRef{"group/lib", 42}}));
    EXPECT_FALSE(state.data);
    EXPECT_FALSE(state.refreshing);

    state.refreshing = true;
    // The flag says whether this answer ends the refresh. An answer that arrives while the refresh
    // is still out passes false, so refreshing stays true whether the load failed or not.
    state.finishLoad(std::string("Odpověď bota o MR nejde přečíst: x"), false);
    EXPECT_EQ(state.error, "Odpověď bota o MR nejde přečíst: x");
    EXPECT_TRUE(state.refreshing);
    EXPECT_FALSE(state.data);

    const MergeRequestDetail first = detail({mrRun("a", true)});
    state.finishLoad(first, false);
    EXPECT_EQ(state.data, first);
    EXPECT_FALSE(state.error);
    EXPECT_TRUE(state.refreshing);

    // A failure sets the error but keeps the data loaded before, so the window still has something
    // to show.
    state.finishLoad(std::string("boom"), true);
    EXPECT_EQ(state.data, first);
    EXPECT_EQ(state.error, "boom");
    EXPECT_FALSE(state.refreshing);

    // A plain answer keeps what the earlier forge refresh learned.
    MergeRequestDetail refreshed = first;
    refreshed.mr.refreshed = true;
    refreshed.mr.title = "Z fóra";
    state.apply(refreshed);
    MergeRequestDetail plain = first;
    plain.mr.title = "Ze souborů";
    // The plain answer comes later but is not marked refreshed, so its title must not replace the
    // one from the forge.
    state.apply(plain);
    EXPECT_EQ(state.data->mr.title, "Z fóra");
}

TEST(DetailState, ForgeAndWindowTitle) {
    const ProjectScope s = scope();
    struct Case {
        const char* name;
        const char* project; // null: none
        const MergeRequestDetail* data;
        std::optional<std::string> forge;
        std::string title;
    };
    MergeRequestDetail github = detail({}, "github");
    github.mr.project = "group/lib";
    github.mr.title = "  Fix  ";
    MergeRequestDetail blank = detail({}, "bitbucket");
    blank.mr.title = " \n";
    MergeRequestDetail controls = detail({}, "gitlab");
    // Only direction marks, a bell and line breaks: nothing is left after cleaning. In padded
    // below, the break between the words becomes a space and the marks are dropped, giving Fix it.
    controls.mr.title = "\u202E\n\u2066\u0007\r\n\u2069";
    MergeRequestDetail padded = detail({}, "gitlab");
    padded.mr.title = "\u2067 Fix\nit \u0007";
    MergeRequestDetail other = detail({}, "gitea");
    other.mr.project = "group/lib";
    // The forge comes from the loaded header, or before loading from the project's place in the
    // scope. github and bitbucket number with #, the other rows with !. The label is the last part
    // of the path, and a project in the header goes before the one asked for: group/app asked for
    // and group/lib loaded gives lib!42.
    const Case cases[] = {
        {"no data: the place's forge", "group/lib", nullptr, "github", "lib#42"},
        {"no data, default project", nullptr, nullptr, "gitlab", "app!42"},
        {"no data, unknown project", "x/y", nullptr, std::nullopt, "y!42"},
        {"header forge and title", nullptr, &github, "github", "lib#42 Fix"},
        {"blank title adds nothing", "group/app", &blank, "bitbucket", "app#42"},
        {"other forge takes !", "group/app", &other, "gitea", "lib!42"},
        {"a title of controls and breaks adds nothing", "group/app", &controls, "gitlab", "app!42"},
        {"a title read as one plain line, trimmed", "group/app", &padded, "gitlab", "app!42 Fix it"},
    };
    for (const Case& c : cases) {
        MergeRequestDetailState state;
        if (c.project) state.ref.project = c.project;
        state.ref.iid = 42;
        if (c.data) state.data = *c.data;
        EXPECT_EQ(state.forge(s), c.forge) << c.name;
        EXPECT_EQ(state.windowTitle(s), c.title) << c.name;
    }

    // A single reviewed project shows no label.
    ProjectScope single;
    single.reviewed = {"group/lib"};
    single.defaultPath = "group/lib";
    MergeRequestDetailState state;
    state.ref.iid = 42;
    state.data = github;
    EXPECT_EQ(state.windowTitle(single), "#42 Fix");
}

TEST(DetailWatchSnapshot, BelongsByScopeRule) {
    const ProjectScope s = scope();
    auto record = [](std::string id, std::optional<std::string> project, std::int64_t iid) {
        RunRecord r;
        r.id = std::move(id);
        r.project = std::move(project);
        r.iid = iid;
        return r;
    };
    const std::vector<RunRecord> runs = {record("none", std::nullopt, 42), record("app", "group/app", 42),
                                         record("lib", "group/lib", 42), record("other", std::nullopt, 7)};
    auto ids = [](const DetailWatch& w) {
        std::vector<std::string> out;
        for (const RunRecord& r : w.runs)
            out.push_back(r.id);
        return out;
    };
    // A run without a project belongs to the default one, so none and app match both an absent
    // project and group/app, but not group/lib. The run with iid 7 is left out by its number.
    EXPECT_EQ(ids(DetailWatch::of({std::nullopt, 42}, runs, std::nullopt, s)),
              (std::vector<std::string>{"none", "app"}));
    EXPECT_EQ(ids(DetailWatch::of({"group/app", 42}, runs, std::nullopt, s)),
              (std::vector<std::string>{"none", "app"}));
    EXPECT_EQ(ids(DetailWatch::of({"group/lib", 42}, runs, std::nullopt, s)),
              (std::vector<std::string>{"lib"}));

    BotState state;
    BotState::InProgressJob elsewhere;
    elsewhere.iid = 42;
    elsewhere.project = "group/lib";
    elsewhere.startedAt = at("2025-03-05T09:00:00Z");
    BotState::InProgressJob here;
    here.iid = 42;
    here.startedAt = at("2025-03-05T10:00:00Z");
    BotState::InProgressJob later = here;
    later.startedAt = at("2025-03-05T11:00:00Z");
    // The 9:00 job has the right iid but belongs to group/lib, so it must not count. Of the two
    // jobs without a project, runningSince reports the one that is listed first and also started
    // first.
    state.inProgress = {elsewhere, here, later};
    const DetailWatch watch = DetailWatch::of({"group/app", 42}, runs, state, s);
    EXPECT_TRUE(watch.running);
    EXPECT_EQ(watch.runningSince, at("2025-03-05T10:00:00Z"));
    EXPECT_FALSE(DetailWatch::of({"group/app", 7}, runs, state, s).running);
    // The runs are equal on both sides; the running job alone makes the snapshots differ.
    EXPECT_NE(watch, DetailWatch::of({"group/app", 42}, runs, std::nullopt, s));
}

TEST(DetailRefreshDecision, WindowEndsAsWritten) {
    const Date now = at("2025-03-05T12:00:00Z");
    EXPECT_EQ(DetailRefresh::interval, 300.0);
    // A refresh is due when there was none, when the last is at least 300 seconds old, or when it
    // lies in the future, as after a clock set back. At 299.999 seconds it is still too soon.
    EXPECT_TRUE(DetailRefresh::isDue(std::nullopt, now));
    EXPECT_FALSE(DetailRefresh::isDue(addingSeconds(now, -299), now));
    EXPECT_FALSE(DetailRefresh::isDue(addingSeconds(now, -299.999), now));
    EXPECT_FALSE(DetailRefresh::isDue(now, now));
    EXPECT_TRUE(DetailRefresh::isDue(addingSeconds(now, -300), now));
    EXPECT_TRUE(DetailRefresh::isDue(addingSeconds(now, 5), now));

    MergeRequestDetail fromFiles = detail({mrRun("a", true)});
    fromFiles.runs[0].record.startedAt = at("2025-03-05T11:00:00Z");
    // The forge state dates from 10:00 but a run started at 11:00, so the refresh is behind the
    // runs.
    MergeRequestDetail behind = fromFiles;
    behind.mr.refreshed = true;
    behind.mr.stateAt = at("2025-03-05T10:00:00Z");
    ASSERT_TRUE(behind.refreshIsBehindRuns());

    // With the flag set, a due refresh is wanted for this detail; without it, only the one behind
    // its runs wants one. Either way the 300-second rule holds, so ten seconds after the last
    // refresh the answer is no.
    EXPECT_FALSE(DetailRefresh::wantsRefresh(fromFiles, true, addingSeconds(now, -10), now));
    EXPECT_TRUE(DetailRefresh::wantsRefresh(fromFiles, true, addingSeconds(now, -300), now));
    EXPECT_TRUE(DetailRefresh::wantsRefresh(fromFiles, true, std::nullopt, now));
    EXPECT_FALSE(DetailRefresh::wantsRefresh(fromFiles, false, std::nullopt, now));
    EXPECT_TRUE(DetailRefresh::wantsRefresh(behind, false, std::nullopt, now));
    EXPECT_FALSE(DetailRefresh::wantsRefresh(behind, false, addingSeconds(now, -10), now));
}

TEST(DetailProgressJob, PrefersTheBotsJob) {
    const ProjectScope s = scope();
    MergeRequestDetail fallback = detail({});
    fallback.mr.title = "Oprava";
    fallback.mr.author = "jana";
    fallback.inProgress = MergeRequestDetail::InProgress{
        "abc", at("2025-03-05T10:00:00Z"), "manual", "pass1", "opus", at("2025-03-05T10:05:00Z")};
    BotState::InProgressJob job;
    job.iid = 42;
    job.project = "group/app";
    job.pid = 77;
    BotState::InProgressJob other;
    other.iid = 42;
    other.project = "group/lib";

    // The first job in the list has the same iid but belongs to group/lib. A reference without a
    // project means group/app, so the second job is returned as it is.
    EXPECT_EQ(DetailProgress::job({std::nullopt, 42}, {other, job}, s, fallback), job);
    // With no matching bot job, one is put together from the detail's inProgress and the header's
    // title and author. The project stays absent as in the reference, not filled in with the
    // default, and there is no pid to copy.
    const auto built = DetailProgress::job({std::nullopt, 42}, {other}, s, fallback);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->iid, 42);
    EXPECT_EQ(built->project, std::nullopt);
    EXPECT_EQ(built->pid, std::nullopt);
    EXPECT_EQ(built->startedAt, at("2025-03-05T10:00:00Z"));
    EXPECT_EQ(built->trigger, "manual");
    EXPECT_EQ(built->stage, "pass1");
    EXPECT_EQ(built->model, "opus");
    EXPECT_EQ(built->stageAt, at("2025-03-05T10:05:00Z"));
    EXPECT_EQ(built->title, "Oprava");
    EXPECT_EQ(built->author, "jana");
    fallback.inProgress.reset();
    EXPECT_EQ(DetailProgress::job({std::nullopt, 42}, {other}, s, fallback), std::nullopt);
    EXPECT_EQ(DetailProgress::job({std::nullopt, 42}, {}, s, std::nullopt), std::nullopt);
}
