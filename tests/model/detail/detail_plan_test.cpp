// The detail window's decisions as plain values: which state it shows, the
// header's texts and buttons per merge-request state and run state, the
// running-review tile, the history rows and their tones, the review card's
// block plan, the verdict and severity marks, the publish section and the
// log lines.
#include "core/json_value.h"
#include "core/labels_detail.h"
#include "model/detail/detail_plan.h"
#include "model/detail/history_plan.h"
#include "model/detail/review_plan.h"
#include "model/detail/run_log_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessaline {
namespace {

// A string that doesn't parse is recorded as a non-fatal failure naming the text, and the caller
// gets a default Date. The test therefore runs on, and later mismatches in time texts may only be
// follow-ups of that first failure.
Date at(const char* iso) {
    auto date = ISODate::parse(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

// Binary mode keeps the bytes as they are on disk, with no newline translation. A file that can't
// be opened yields an empty string without a failure here, so a wrong name shows up only later, in
// the parsing or in the assertions on its result.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TESSA_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bot's detail of "acme/web!42": a shadow re-review with every block
// kind, an older posted review, and more.
MergeRequestDetail sampleDetail() { return MergeRequestDetail::parse(fixture("mr/detail.json")); }

// The one project is both the reviewed and the default one. Its path has to stay equal to the one
// in loaded() and in the job built by the progress test, because all three describe the same merge
// request.
ProjectScope oneProject() {
    ProjectScope scope;
    scope.reviewed = {"acme/web"};
    scope.defaultPath = "acme/web";
    return scope;
}

// Baseline that the tests start from before changing single inputs. Blocker and jobs keep their
// defaults, so a plan built from this alone has nothing that stops a manual review.
DetailInputs inputsWith(std::optional<MergeRequestDetailState> detail) {
    DetailInputs inputs;
    inputs.detail = std::move(detail);
    inputs.scope = oneProject();
    // The clock is pinned so that relative times are exact: a start at 11:58Z is 2 minutes ago.
    // Prague is one hour ahead of UTC on this March day, which is why expected clock times read
    // 12:58. Moving this date past the change to summer time would shift them by another hour.
    inputs.now = at("2025-03-07T12:00:00Z");
    inputs.calendar = Calendar("Europe/Prague");
    return inputs;
}

// The state is built first because it reads data.mr.iid, and only then is data moved into it; the
// other way round the iid would come from a moved-from object. Taking data by value leaves the
// caller's copy usable.
MergeRequestDetailState loaded(MergeRequestDetail data) {
    MergeRequestDetailState state = MergeRequestDetailState::opening(MergeRequestRef{"acme/web", data.mr.iid});
    state.data = std::move(data);
    return state;
}

// Data takes precedence over an error: the same kind of error gives the failure state when nothing
// was loaded, but leaves the content state in place once data is there. In that last case
// failureMessage stays empty.
TEST(DetailStateChoice, FollowsDataAndError) {
    struct Case {
        const char* name;
        std::optional<MergeRequestDetailState> detail;
        DetailStateKind kind;
        std::string message;
    };
    MergeRequestDetailState opening = MergeRequestDetailState::opening({"acme/web", 42});
    // A copy of the opened state, so it has an error and still no data. That combination is what
    // makes it a failed first load, unlike contentWithError below, which has both.
    MergeRequestDetailState failed = opening;
    failed.error = "Odpověď bota o MR nejde přečíst: chybí iid";
    MergeRequestDetailState content = loaded(sampleDetail());
    MergeRequestDetailState contentWithError = content;
    contentWithError.error = "boom";
    const std::vector<Case> cases{
        {"nothing opened", std::nullopt, DetailStateKind::nothing, ""},
        {"opened, not loaded", opening, DetailStateKind::loading, ""},
        {"first load failed", failed, DetailStateKind::failure, "Odpověď bota o MR nejde přečíst: chybí iid"},
        {"loaded", content, DetailStateKind::content, ""},
        {"a later load failed", contentWithError, DetailStateKind::content, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DetailPlan plan = planDetail(inputsWith(c.detail));
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.failureMessage, c.message);
        // Ties the optional to the kind in both directions: content is filled for
        // DetailStateKind::content and empty for the other kinds. The other tests rely on this
        // when they check plan.content before reading through it.
        EXPECT_EQ(plan.content.has_value(), c.kind == DetailStateKind::content);
    }
}

// Each known state has its own chip text and tone, and an unknown state gives no chip at all
// instead of a neutral placeholder. Both sides of the comparison are optionals, so the missing
// chip is checked by the same line as the others.
TEST(DetailHeaderPlan, StateChipPerMergeRequestState) {
    struct Case {
        std::optional<MergeRequestState> state;
        std::optional<ChipPlan> chip;
    };
    const std::vector<Case> cases{
        {MergeRequestState::opened, ChipPlan{"Otevřeno", PlanTone::brand, false}},
        {MergeRequestState::merged, ChipPlan{"Sloučeno", PlanTone::good, false}},
        {MergeRequestState::closed, ChipPlan{"Zavřeno", PlanTone::bad, false}},
        {MergeRequestState::locked, ChipPlan{"Zamčeno", PlanTone::neutral, false}},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh sample per case, so the state is the one thing that differs between rounds.
        MergeRequestDetail data = sampleDetail();
        data.mr.state = c.state;
        const DetailPlan plan = planDetail(inputsWith(loaded(data)));
        // ASSERT instead of EXPECT because the next line reads through the optional; the test has
        // to stop here if it is empty.
        ASSERT_TRUE(plan.content);
        EXPECT_EQ(plan.content->header.stateChip, c.chip);
    }
}

TEST(DetailHeaderPlan, TextsAndButtons) {
    const DetailPlan plan = planDetail(inputsWith(loaded(sampleDetail())));
    ASSERT_TRUE(plan.content);
    const DetailHeaderPlan& header = plan.content->header;
    EXPECT_EQ(header.number, "!42");
    EXPECT_EQ(header.title, "Oprava výpočtu DPH");
    // Each part is wrapped in the Unicode isolates U+2068 and U+2069, so a right-to-left name
    // can't reorder the separator or the project path next to it. The marks are invisible on
    // screen but count in the comparison.
    EXPECT_EQ(header.authorLine, "\u2068jan.novak\u2069 · \u2068acme/web\u2069");
    // The forge stays the raw identifier from the data; the readable, inflected name appears only
    // in the help texts.
    EXPECT_EQ(header.forge, "gitlab");
    EXPECT_EQ(header.openHelp, "Otevře MR na GitLabu");
    EXPECT_EQ(header.refreshTitle, "Obnovit");
    EXPECT_TRUE(header.refreshEnabled);
    EXPECT_EQ(header.refreshHelp, "Zeptá se GitLabu na stav MR; jinak bot čte jen své soubory");
    EXPECT_TRUE(header.reviewEnabled);
    EXPECT_EQ(header.reviewHelp, "Spustí `review <iid>` na pozadí (shadow nebo live podle režimu projektu)");
    // The shown review can be sent: the publish button is the primary action.
    EXPECT_FALSE(header.reviewPrimary);
    EXPECT_TRUE(header.archiveEnabled);
    EXPECT_EQ(header.archiveHelp, "Otevře archivní složku zobrazeného běhu");
    // An empty optional means that the line is not shown, which differs from a line with empty
    // text. The three checks here hold because the baseline has no blocker and neither the
    // document nor the state carries an error.
    EXPECT_FALSE(header.blockerNote);
    EXPECT_FALSE(header.refreshFailure);
    EXPECT_FALSE(header.reloadFailure);
}

// Every case starts from the full sample, changes the state or the inputs, and checks just the
// header values affected by that change. New cases can be added as rows without touching the loop.
TEST(DetailHeaderPlan, RunStatesAndFailures) {
    struct Case {
        const char* name;
        std::function<void(MergeRequestDetailState&, DetailInputs&)> change;
        std::function<void(const DetailHeaderPlan&)> check;
    };
    const std::vector<Case> cases{
        {"untitled, without author and project",
         [](auto& state, auto&) {
             // Reading through state.data is fine in these callbacks because the loop passes in a
             // state made by loaded(), which always fills it.
             state.data->mr.title.reset();
             state.data->mr.author.reset();
             state.data->mr.project.reset();
         },
         [](const DetailHeaderPlan& h) {
             EXPECT_EQ(h.title, "Bez titulku");
             EXPECT_EQ(h.authorLine, "");
         }},
        {"a title of only controls and line breaks is none",
         [](auto& state, auto&) { state.data->mr.title = "\u202E\n\u2066 \u0007\r\n"; },
         [](const DetailHeaderPlan& h) { EXPECT_EQ(h.title, "Bez titulku"); }},
        {"refreshing",
         [](auto& state, auto&) { state.refreshing = true; },
         [](const DetailHeaderPlan& h) {
             // A running refresh changes the button's title and disables it in the same step.
             EXPECT_EQ(h.refreshTitle, "Obnovuji…");
             EXPECT_FALSE(h.refreshEnabled);
         }},
        {"concurrency cap",
         [](auto&, auto& in) { in.blocker = ManualStart::Blocker::full(2, 2); },
         [](const DetailHeaderPlan& h) {
             // The two numbers given to Blocker::full fill the text, so full(2, 2) reads "2 z 2".
             // The same sentence appears as the button's help and as the visible note.
             const std::string text = "Běží 2 z 2 review najednou. Strop mění Nastavení → Bot → Souběh review.";
             EXPECT_FALSE(h.reviewEnabled);
             EXPECT_EQ(h.reviewHelp, text);
             EXPECT_EQ(h.blockerNote, text);
         }},
        {"bot stopping",
         [](auto&, auto& in) { in.blocker = ManualStart::Blocker::stopping(); },
         [](const DetailHeaderPlan& h) {
             EXPECT_FALSE(h.reviewEnabled);
             EXPECT_EQ(h.blockerNote, "Čeká se na zastavení bota, nové review nejde spustit.");
         }},
        {"already running: no note",
         [](auto&, auto& in) { in.blocker = ManualStart::Blocker::running(); },
         [](const DetailHeaderPlan& h) {
             // The button is disabled as with the other blockers, but the reason stays in the help
             // text and no note is added. The help names the merge request by its number, here
             // !42.
             EXPECT_FALSE(h.reviewEnabled);
             EXPECT_EQ(h.reviewHelp, "!42 už běží.");
             EXPECT_FALSE(h.blockerNote);
         }},
        {"no runs",
         [](auto& state, auto&) { state.data->runs.clear(); },
         [](const DetailHeaderPlan& h) {
             // Without runs there is no record for the archive button to open, and nothing that
             // could be published. The review button therefore becomes the primary action, the
             // reverse of what the full sample gives.
             EXPECT_FALSE(h.archiveEnabled);
             EXPECT_EQ(h.archiveHelp, "Archiv zobrazeného běhu na disku není");
             EXPECT_FALSE(h.archiveRecord);
             EXPECT_TRUE(h.reviewPrimary);
         }},
        {"archive gone",
         [](auto& state, auto&) {
             // The flag is cleared on every run, so the result does not depend on which run is
             // shown. The record itself remains, which separates this case from having no runs:
             // the button is disabled but archiveRecord is still set.
             for (auto& run : state.data->runs) run.archiveExists = false;
         },
         [](const DetailHeaderPlan& h) {
             EXPECT_FALSE(h.archiveEnabled);
             EXPECT_TRUE(h.archiveRecord);
         }},
        {"both failures",
         [](auto& state, auto&) {
             // The two errors come from different places: refreshError is part of the loaded
             // document, while error belongs to the window's state. Both can be present at once,
             // and each has its own line and its own introductory words.
             state.data->mr.refreshError = "HTTP 401";
             state.error = "timeout";
         },
         [](const DetailHeaderPlan& h) {
             EXPECT_EQ(h.refreshFailure, "Stav z GitLabu se nepodařilo obnovit: HTTP 401");
             EXPECT_EQ(h.reloadFailure, "Detail se nepodařilo načíst znovu: timeout");
         }},
        {"github numbers",
         [](auto& state, auto&) { state.data->mr.forge = "github"; },
         [](const DetailHeaderPlan& h) {
             // The forge decides the number's prefix and the wording together: "#" and PR for
             // github, "!" and MR for gitlab.
             EXPECT_EQ(h.number, "#42");
             EXPECT_EQ(h.openHelp, "Otevře PR na GitHubu");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the callback edits this separate state, and only afterwards is it
        // copied into the inputs. A case that wrote to in.detail directly would have its change
        // overwritten by that copy, so changes to the detail have to go through the first
        // parameter.
        MergeRequestDetailState state = loaded(sampleDetail());
        DetailInputs in = inputsWith(std::nullopt);
        c.change(state, in);
        in.detail = state;
        const DetailPlan plan = planDetail(in);
        ASSERT_TRUE(plan.content);
        c.check(plan.content->header);
    }
}

TEST(DetailProgressPlan, FromTheDocumentOrAJob) {
    // The document reports a manual review in pass 1 since 11:58 (12:58 in Prague).
    const DetailPlan plan = planDetail(inputsWith(loaded(sampleDetail())));
    // The && stops at an empty content, so progress is never read through an empty optional.
    ASSERT_TRUE(plan.content && plan.content->progress);
    EXPECT_EQ(plan.content->progress->title, "Právě recenzuje");
    EXPECT_TRUE(plan.content->progress->manual);
    // 11:58Z is shown as 12:58 in the Prague calendar, and the duration is the pinned noon minus
    // that start, so 2 minutes.
    EXPECT_EQ(plan.content->progress->since, "od 12:58 · 2 min");
    // Only the beginning of the stage line is fixed; what follows may vary, and the whole line is
    // printed if the check fails.
    EXPECT_TRUE(plan.content->progress->stageLine.starts_with("pass 1 hledá nálezy")) << plan.content->progress->stageLine;

    MergeRequestDetail idle = sampleDetail();
    // With the document's own progress cleared and no jobs in the inputs, no source for a tile is
    // left. The second half of the test builds on this idle document, so a tile there can come
    // only from the job.
    idle.inProgress.reset();
    EXPECT_FALSE(planDetail(inputsWith(loaded(idle))).content->progress);

    BotState::InProgressJob job;
    // The iid and project are those of the shown merge request, and no start time is set.
    job.iid = 42;
    job.project = "acme/web";
    job.trigger = "tick";
    DetailInputs in = inputsWith(loaded(idle));
    in.jobs = {job};
    const auto tile = planDetail(in).content->progress;
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->manual);
    EXPECT_FALSE(tile->since) << "no start, no time";
}

// The rows follow the order of the runs, one row per run. With no run picked, the highlight falls
// on the newest run that has a review, which is the first one in the sample.
TEST(DetailHistoryPlan, RowsAndTones) {
    const DetailPlan plan = planDetail(inputsWith(loaded(sampleDetail())));
    ASSERT_TRUE(plan.content);
    const HistoryPlan& history = plan.content->history;
    const MergeRequestDetail data = sampleDetail();
    ASSERT_EQ(history.rows.size(), data.runs.size());
    EXPECT_EQ(history.count, std::to_string(data.runs.size()));
    EXPECT_FALSE(history.emptyText);

    const HistoryRowPlan& first = history.rows[0];
    EXPECT_EQ(first.id, data.runs[0].id);
    EXPECT_TRUE(first.selected) << "the pane shows the newest review";
    EXPECT_EQ(first.help, "Ukázat review tohoto běhu");
    // Stops the test before the text is read through the optional on the next line.
    ASSERT_TRUE(first.publishable);
    EXPECT_EQ(first.publishable->text, "lze odeslat");
    EXPECT_EQ(first.verdict, (ChipPlan{"Hold", PlanTone::hold, true}));
    EXPECT_TRUE(first.archiveEnabled);
    ASSERT_FALSE(first.details.empty());
    // An ordinary part has no tone. Tones are reserved for parts that need emphasis, such as the
    // outcome checked on the second row.
    EXPECT_EQ(first.details[0], (DetailsPart{"abc123def", std::nullopt}));

    const HistoryRowPlan& second = history.rows[1];
    EXPECT_FALSE(second.selected);
    // The help differs from the first row's because this run has no review to show, only an
    // outcome.
    EXPECT_EQ(second.help, "Ukázat, jak běh skončil");
    EXPECT_FALSE(second.publishable);
    EXPECT_EQ(second.verdict, (ChipPlan{"Hold", PlanTone::hold, true}));
    // Sent later by hand: the outcome part carries the good tone.
    bool toned = false;
    // Searches all parts instead of a fixed position, so parts may be added or reordered without
    // breaking the check. On failure the joined text of the row is printed.
    for (const auto& part : second.details) toned |= part.tone == PlanTone::good;
    EXPECT_TRUE(toned) << second.detailsText();

    // Picking a run moves the highlight.
    MergeRequestDetailState picked = loaded(sampleDetail());
    // Picking works by run id, not by row index. As the second run has no review, the pane changes
    // from a review card to RunWithoutReviewPlan along with the highlight.
    picked.selectedRun = data.runs[1].id;
    const auto pickedPlan = planDetail(inputsWith(picked));
    EXPECT_FALSE(pickedPlan.content->history.rows[0].selected);
    EXPECT_TRUE(pickedPlan.content->history.rows[1].selected);
    EXPECT_TRUE(std::holds_alternative<RunWithoutReviewPlan>(pickedPlan.content->pane.value));
}

// Only gitlab is worded with MR; github and a forge without wording of its own both get PR. With
// no runs the count is absent, not "0", and the empty text takes its place.
TEST(DetailHistoryPlan, WithoutRunsPerForge) {
    struct Case {
        std::string forge;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{"gitlab", "Bot toto MR zatím nerecenzoval."},
                                           {"github", "Bot tento PR zatím nerecenzoval."},
                                           {"bitbucket", "Bot tento PR zatím nerecenzoval."}}) {
        const HistoryPlan plan = planHistory({}, std::nullopt, c.forge, {}, at("2025-03-07T12:00:00Z"),
                                             Calendar("UTC"));
        EXPECT_FALSE(plan.count);
        EXPECT_EQ(plan.emptyText, c.text);
        EXPECT_TRUE(plan.rows.empty());
    }
}

// A row's key is the number of earlier runs with the same id, a colon, and the id. For a, b, a, a
// this gives 0:a, 0:b, 1:a, 2:a, so the keys are unique although the ids are not. Selection still
// compares bare ids, so all three rows of "a" are highlighted.
TEST(DetailHistoryPlan, ARepeatedRunIdStillGivesEveryRunARowOfItsOwn) {
    std::vector<MergeRequestRun> runs(4);
    const std::vector<std::string> ids{"a", "b", "a", "a"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].id = ids[i];
        runs[i].record.outcome = "shadow";
    }
    const HistoryPlan plan = planHistory(runs, std::string("a"), "gitlab", {}, at("2025-03-07T12:00:00Z"),
                                         Calendar("UTC"));
    EXPECT_EQ(plan.count, "4");
    std::vector<std::string> keys;
    std::vector<std::size_t> positions;
    std::vector<bool> selected;
    for (const HistoryRowPlan& row : plan.rows) {
        keys.push_back(row.key);
        positions.push_back(row.position);
        selected.push_back(row.selected);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"0:a", "0:b", "1:a", "2:a"}));
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(selected, (std::vector<bool>{true, false, true, true})) << "the shown id, wherever it stands";
    // Keys stay apart whatever the ids hold.
    EXPECT_NE(HistoryRowPlan::keyOf("1:a"), HistoryRowPlan::keyOf("a", 1));
}

// A withheld approval keeps the word but gets its own text and the hold tone, so it can't be
// mistaken for a plain approval. A recommendation without a label of its own, such as COMMENT, is
// shown as it came in the neutral tone, and a missing one gives no chip.
TEST(DetailHistoryPlan, VerdictChips) {
    struct Case {
        std::optional<std::string> recommendation;
        bool withheld;
        std::optional<ChipPlan> chip;
    };
    const std::vector<Case> cases{
        {"APPROVE", false, ChipPlan{"Approve", PlanTone::good, true}},
        {"APPROVE", true, ChipPlan{"Approve odložen", PlanTone::hold, true}},
        {"HOLD", false, ChipPlan{"Hold", PlanTone::hold, true}},
        {"COMMENT", false, ChipPlan{"COMMENT", PlanTone::neutral, true}},
        {std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        MergeRequestRun run;
        run.id = "r";
        run.record.outcome = "posted";
        if (c.recommendation) run.record.recommendation = SharedText(*c.recommendation);
        run.approveWithheld = c.withheld;
        const HistoryPlan plan = planHistory({run}, std::nullopt, "gitlab", {}, at("2025-03-07T12:00:00Z"),
                                             Calendar("UTC"));
        // Stops before rows[0] is read if the run did not produce exactly one row.
        ASSERT_EQ(plan.rows.size(), 1u);
        EXPECT_EQ(plan.rows[0].verdict, c.chip) << c.recommendation.value_or("none");
    }
}

// The review card's whole body for a review with every block kind, in order.
TEST(ReviewBlockPlan, EveryBlockKindInOrder) {
    const MergeRequestDetail data = sampleDetail();
    ASSERT_TRUE(data.runs[0].review);
    const std::vector<ReviewItem> body = planReviewBody(*data.runs[0].review);
    std::vector<std::string> kinds;
    for (const auto& item : body) {
        // Turns each variant item into a short word so that the whole order can be compared as one
        // list of strings. The if constexpr branches let each type use its own fields, and the
        // declared return type is needed because visit requires one common type. An item type not
        // handled here becomes "?" and fails the comparison.
        kinds.push_back(std::visit(
            [](const auto& value) -> std::string {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, ParagraphItem>) return "paragraph";
                if constexpr (std::is_same_v<T, ListItem>) return value.ordered ? "ordered" : "bullets";
                if constexpr (std::is_same_v<T, CodeItem>) return "code";
                if constexpr (std::is_same_v<T, HeadingItem>) return "heading " + value.markdown;
                if constexpr (std::is_same_v<T, FindingItem>) return "finding " + value.severity.label;
                return "?";
            },
            item));
    }
    const std::vector<std::string> expected{
        "paragraph", "ordered", "code",
        "finding P1", "finding Otázka", "finding Nit", "finding Blocker", "finding " + Labels::severity(ReviewDocument::Severity::other("")),
        "heading Zůstává", "finding P2",
        "heading Uzavřeno v `abc123d`", "bullets",
        "heading Nity", "bullets",
        "heading Co je dobré", "bullets",
        "heading Poznámky", "paragraph",
    };
    // The reader may drop the finding without a readable title; compare
    // without it when so.
    std::vector<std::string> expectedKept = expected;
    // Index 7 counts from zero and points at the fifth finding, the one after Blocker. Inserting
    // an expected entry before it means moving this index too. If some other item were missing,
    // the length would also be one short, but the lists would then differ and the test would still
    // fail.
    if (kinds.size() + 1 == expected.size()) expectedKept.erase(expectedKept.begin() + 7);
    EXPECT_EQ(kinds, expectedKept);

    // The items read from here on have indexes 1 to 4, before the entry that may be dropped, so
    // they stay put in both variants. std::get throws if the item is of another type.
    const auto& ordered = std::get<ListItem>(body[1]);
    EXPECT_EQ(ordered.markers, (std::vector<std::string>{"1.", "2."}));
    EXPECT_EQ(std::get<CodeItem>(body[2]).text, "const vat = round(base * 0.21);");
    const auto& p1 = std::get<FindingItem>(body[3]);
    // The title keeps its inline Markdown; the plan doesn't strip or render the asterisks.
    EXPECT_EQ(p1.title, "Zaokrouhlení **dvakrát**");
    EXPECT_EQ(p1.suggestion, "Návrh: Zaokrouhlovat jen při zobrazení.");
    ASSERT_EQ(p1.blocks.size(), 1u);
    EXPECT_FALSE(std::get<FindingItem>(body[4]).suggestion);
}

// Markers are made from the position, so twelve items run from "1." to "12.", while an unordered
// list repeats the same bullet for each item. There is one marker per item, and an empty list is
// valid.
TEST(ReviewBlockPlan, ListsAndCode) {
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back("x");
    const ListItem list = planList(twelve, true);
    EXPECT_EQ(list.markers.front(), "1.");
    EXPECT_EQ(list.markers.back(), "12.");
    EXPECT_EQ(list.items.size(), 12u) << "equal items are all kept";
    EXPECT_EQ(planList({"a", "b"}, false).markers, (std::vector<std::string>{"•", "•"}));
    EXPECT_TRUE(planList({}, false).items.empty());

    struct Case {
        std::string text;
        std::string shown;
    };
    // Exactly one trailing line break is removed: "a\n\n" becomes "a\n", so a deliberate blank
    // last line survives, and a lone "\n" becomes empty. Text without a trailing break is left
    // alone.
    for (const auto& c : std::vector<Case>{{"a\n", "a"}, {"a\n\n", "a\n"}, {"a", "a"}, {"", ""}, {"\n", ""}}) {
        const BlockItem block = planBlock(ReviewDocument::Code{"rust", c.text});
        EXPECT_EQ(std::get<CodeItem>(block).text, c.shown);
    }
}

// P1 to P3 each have their own look, while the remaining kinds, including free text from the
// review, share the neutral one. The last value is the label with "Závažnost" in front, so it
// carries the meaning without relying on colour.
TEST(ReviewBlockPlan, SeverityMarks) {
    struct Case {
        ReviewDocument::Severity severity;
        SeverityPlan plan;
    };
    using Kind = ReviewDocument::Severity::Kind;
    const std::vector<Case> cases{
        {ReviewDocument::Severity::of(Kind::p1), {"P1", SeverityLook::p1, "Závažnost P1"}},
        {ReviewDocument::Severity::of(Kind::p2), {"P2", SeverityLook::p2, "Závažnost P2"}},
        {ReviewDocument::Severity::of(Kind::p3), {"P3", SeverityLook::p3, "Závažnost P3"}},
        {ReviewDocument::Severity::of(Kind::nit), {"Nit", SeverityLook::neutral, "Závažnost Nit"}},
        {ReviewDocument::Severity::of(Kind::question), {"Otázka", SeverityLook::neutral, "Závažnost Otázka"}},
        {ReviewDocument::Severity::other("Blocker"), {"Blocker", SeverityLook::neutral, "Závažnost Blocker"}},
    };
    for (const auto& c : cases) EXPECT_EQ(planSeverity(c.severity), c.plan) << c.plan.label;
}

// The verdict decides whether there is a row, and the badge decides only its chip. With neither
// recommendation nor text the badge is ignored and no row results; with text but no badge the row
// has text alone.
TEST(ReviewBlockPlan, VerdictRows) {
    const Labels::VerdictBadge approve{"Approve", Labels::VerdictBadge::Kind::approve};
    struct Case {
        const char* name;
        ReviewDocument::Verdict verdict;
        std::optional<Labels::VerdictBadge> badge;
        std::optional<VerdictPlan> plan;
    };
    const std::vector<Case> cases{
        {"nothing, even with a badge", {std::nullopt, ""}, approve, std::nullopt},
        {"recommendation only", {"APPROVE", ""}, approve, VerdictPlan{ChipPlan{"Approve", PlanTone::good, true}, ""}},
        {"text only", {std::nullopt, "Hotovo."}, std::nullopt, VerdictPlan{std::nullopt, "Hotovo."}},
        {"neutral", {"COMMENT", "ok"}, Labels::VerdictBadge{"COMMENT", Labels::VerdictBadge::Kind::neutral},
         VerdictPlan{ChipPlan{"COMMENT", PlanTone::neutral, true}, "ok"}},
    };
    for (const auto& c : cases) EXPECT_EQ(planVerdict(c.verdict, c.badge), c.plan) << c.name;
}

TEST(ReviewPanePlan, CardsPerPane) {
    // The newest run with a review: its card with heading, run line and notes.
    const DetailPlan plan = planDetail(inputsWith(loaded(sampleDetail())));
    const ReviewCardPlan* card = plan.content->pane.card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->runId, sampleDetail().runs[0].id);
    EXPECT_EQ(card->rawText, "## Review\n\nCelý komentář.");
    EXPECT_TRUE(card->heading.starts_with("Re-review")) << card->heading;
    // Only the separator is checked, which shows that the run line has at least two parts without
    // fixing their wording.
    EXPECT_NE(card->runLine.find(" · "), std::string::npos);
    ASSERT_TRUE(card->verdict);
    EXPECT_EQ(card->verdict->text, "Opravit P1 a ~~pak~~ schválit.");

    // No runs: the card offering a first review, disabled by a blocker.
    MergeRequestDetailState empty = loaded(sampleDetail());
    // The data stays loaded and just its runs are gone, so the window still shows content, with a
    // first-review card in the pane.
    empty.data->runs.clear();
    DetailInputs in = inputsWith(empty);
    // The plan is a temporary that ends with this statement; auto copies the card out of it in
    // time, whereas a reference would be left dangling.
    auto none = std::get<NoReviewYetPlan>(planDetail(in).content->pane.value);
    EXPECT_EQ(none.title, "Zatím bez review");
    EXPECT_EQ(none.hint, "Bot toto MR zatím nerecenzoval, nebo ho nechal bez komentáře.");
    EXPECT_TRUE(none.enabled);
    EXPECT_EQ(none.help, "Spustí `review <iid>` na pozadí");
    // The inputs are reused with just the blocker changed, so the disabled button and the new help
    // text can come from nothing else.
    in.blocker = ManualStart::Blocker::running();
    none = std::get<NoReviewYetPlan>(planDetail(in).content->pane.value);
    EXPECT_FALSE(none.enabled);
    EXPECT_EQ(none.help, "Toto MR už běží.");
}

// Offer and notice are independent inputs: the offer becomes the button and the notice becomes the
// line about the last attempt. Either can be missing, and when both are, there is no publish
// section at all. After a refused or failed attempt both appear, so it can be tried again.
TEST(PublishPlanStates, OfferAndNotice) {
    const PublishOffer ready{"Odeslat do GitLabu", "Pošle …", std::nullopt};
    // A running review disables the button and repeats the help as a visible reason, the last
    // value of PublishButtonPlan.
    const PublishOffer running{"Odeslat do GitLabu", "Na MR právě běží review; odeslat jde, až skončí.",
                               PublishOffer::Block::reviewRunning};
    // An ongoing publish also disables the button, but it sets the fourth value instead and gives
    // no separate reason.
    const PublishOffer publishing{"Odesílám…", "Odesílání právě běží.", PublishOffer::Block::publishing};
    const PublishNotice posted{"r", PublishNotice::Tone::good, "Odesláno", std::nullopt, true};
    // A warning notice is drawn in the hold tone, while good and bad map to the tones of the same
    // name.
    const PublishNotice refused{"r", PublishNotice::Tone::warning, "MR je už sloučené, nic se neodeslalo.",
                                std::nullopt, false};
    // The detail is kept apart from the main text, so the technical cause does not get mixed into
    // the sentence.
    const PublishNotice failed{"r", PublishNotice::Tone::bad, "Komentář se nepodařilo odeslat", "HTTP 502", false};
    struct Case {
        const char* name;
        std::optional<PublishOffer> offer;
        std::optional<PublishNotice> notice;
        std::optional<PublishPlan> plan;
    };
    const std::vector<Case> cases{
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"ready", ready, std::nullopt,
         PublishPlan{std::nullopt, PublishButtonPlan{ready.title, ready.help, true, false, std::nullopt}}},
        {"a review runs", running, std::nullopt,
         PublishPlan{std::nullopt, PublishButtonPlan{running.title, running.help, false, false, running.help}}},
        {"publishing", publishing, std::nullopt,
         PublishPlan{std::nullopt, PublishButtonPlan{"Odesílám…", publishing.help, false, true, std::nullopt}}},
        {"posted", std::nullopt, posted,
         PublishPlan{PublishNoticePlan{PlanTone::good, "Odesláno", std::nullopt}, std::nullopt}},
        {"refused, offered again", ready, refused,
         PublishPlan{PublishNoticePlan{PlanTone::hold, refused.text, std::nullopt},
                     PublishButtonPlan{ready.title, ready.help, true, false, std::nullopt}}},
        {"failed with detail", ready, failed,
         PublishPlan{PublishNoticePlan{PlanTone::bad, failed.text, "HTTP 502"},
                     PublishButtonPlan{ready.title, ready.help, true, false, std::nullopt}}},
    };
    for (const auto& c : cases) EXPECT_EQ(planPublish(c.offer, c.notice), c.plan) << c.name;
}

// A notice carries the id of its run and appears only on that run's card. Here the ids differ, so
// the notice disappears while the button of the shown run stays.
TEST(PublishPlanStates, NoticeOfAnotherRunIsNotShown) {
    MergeRequestDetailState state = loaded(sampleDetail());
    state.publishNotice = PublishNotice{"another run", PublishNotice::Tone::good, "Odesláno", std::nullopt, true};
    const DetailPlan plan = planDetail(inputsWith(state));
    const ReviewCardPlan* card = plan.content->pane.card();
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->publish) << "the run is publishable";
    EXPECT_FALSE(card->publish->notice);
    EXPECT_TRUE(card->publish->button);
}

// Levels are compared whole and case-sensitively, so "WARN" and "warning" stay plain although they
// resemble "warn". The level text itself is passed on unchanged.
TEST(RunLogPlan, OnlyExactLevelsAreColoured) {
    struct Case {
        std::string level;
        LogLinePlan::LevelInk ink;
    };
    const std::vector<Case> cases{{"error", LogLinePlan::LevelInk::bad},
                                  {"warn", LogLinePlan::LevelInk::hold},
                                  {"WARN", LogLinePlan::LevelInk::plain},
                                  {"Error", LogLinePlan::LevelInk::plain},
                                  {"warning", LogLinePlan::LevelInk::plain},
                                  {"info", LogLinePlan::LevelInk::plain}};
    for (const auto& c : cases) {
        // The error is present but empty, which has to read the same as no error: the message gets
        // no trailing colon. The time 11:58:05Z becomes 12:58:05 in Prague.
        LogRecord record{at("2025-03-07T11:58:05Z"), c.level, "pass hotov", 42, std::nullopt, std::string()};
        const auto lines = planLogLines({record, record}, Calendar("Europe/Prague"));
        ASSERT_EQ(lines.size(), 2u) << "equal lines are both listed";
        EXPECT_EQ(lines[0].levelInk, c.ink) << c.level;
        EXPECT_EQ(lines[0].time, "12:58:05");
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].message, "pass hotov") << "an empty error adds nothing";
    }
    // With both a pass and an error set, the message grows in a fixed order: the text, the pass in
    // brackets, then a colon and the error.
    LogRecord withPass{at("2025-03-07T11:58:05Z"), "error", "pass selhal", 42, 2, std::string("timeout")};
    EXPECT_EQ(planLogLines({withPass}, Calendar("UTC"))[0].message, "pass selhal (pass 2): timeout");
}

} // namespace
} // namespace tessaline
