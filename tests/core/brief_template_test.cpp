/*
 * Checks the catalogue of brief templates and the scanner that reports placeholders a brief does
 * not know. The catalogue tests fix the names, texts and placeholder sets; the later tests run
 * BriefTemplate::unknownPlaceholders on short strings, on the brief files read through
 * fixtureText, and on very long input. The local helper brief looks up a catalogue entry by name,
 * and that entry decides which names count as known.
 */
#include "core/brief_template.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Names = std::vector<std::string>;

// Throws on an unknown name, which fails the calling test with that name in the message. The
// returned reference points into what briefs() yields, so that container has to outlive the call.
const BriefTemplate::Brief& brief(std::string_view name) {
    for (const BriefTemplate::Brief& b : BriefTemplate::briefs())
        if (b.name == name) return b;
    throw std::runtime_error("no brief " + std::string(name));
}

TEST(BriefTemplateCatalogue, TheFourBriefs) {
    const std::vector<BriefTemplate::Brief> expected{
        {"pass1", "Průchod 1", "hledá nálezy v jednom MR čtením kódu"},
        {"pass2", "Průchod 2", "nálezy ověřuje, spouští sondy a píše komentář"},
        {"delta", "Delta re-review", "jeden průchod nad změnami od našeho dřívějšího komentáře"},
        {"example-comment", "Vzorový komentář", "formát výsledného komentáře, na který se průchody odkazují"},
    };
    EXPECT_EQ(BriefTemplate::briefs(), expected);
    EXPECT_EQ(brief("example-comment").fileName(), "example-comment.md");
    EXPECT_EQ(brief("pass1").id(), "pass1");
}

TEST(BriefTemplateCatalogue, Placeholders) {
    const std::set<std::string> common{"PROFILE_LABEL",
                                       "PROFILE_INTRO",
                                       "PROFILE_RULES",
                                       "PROFILE_CROSS_STACK",
                                       "PROFILE_FOCUS",
                                       "PROFILE_LOCKFILE",
                                       "PROFILE_PREFIXES",
                                       "PROFILE_PROBES",
                                       "PROFILE_HOOKS",
                                       "PROFILE_HUMAN_REVIEW",
                                       "JOB_DIR",
                                       "IID",
                                       "HEAD",
                                       "WORKTREE",
                                       "COMPOSE_PROJECT",
                                       "PROJECT",
                                       "TARGET_BRANCH",
                                       "TARGET_BRANCH_WITH",
                                       "TICKET_REF",
                                       "TICKET_FILES",
                                       "RULES_FILE_HINT",
                                       "FORGE_ID",
                                       "FORGE",
                                       "GLAB_EXCEPTION",
                                       "GLAB_CWD_HINT",
                                       "GLAB_CWD_RULE"};
    EXPECT_EQ(BriefTemplate::commonPlaceholders(), common);
    // A set drops repeated names silently, so the size catches a name listed twice above.
    EXPECT_EQ(common.size(), 26u);
    for (std::string_view name : {"pass1", "pass2", "example-comment"})
        EXPECT_EQ(brief(name).placeholders(), common) << name;
    std::set<std::string> delta = common;
    // OLD_HEAD is known to delta alone; the tables below rely on this and expect it to be reported
    // for the other three briefs.
    delta.insert("OLD_HEAD");
    EXPECT_EQ(brief("delta").placeholders(), delta);
    EXPECT_EQ(BriefTemplate::token("IID"), "{{IID}}");
}

TEST(BriefTemplateUnknown, Table) {
    struct Case {
        std::string_view brief;
        std::string text;
        Names unknown;
    };
    // Names are trimmed of spaces, tabs and newlines and compared case-sensitively, so {{ IID }}
    // is known and {{iid}} is not. An empty name is reported as an empty string. Of three braces
    // the inner two open the name: {{{NOPE}}} yields NOPE. A lone } inside a name breaks the
    // match, so {{a}b}} yields nothing. Repeats are reported once, in order of first appearance: X
    // Y X Z X gives X, Y, Z.
    const Case cases[] = {
        {"pass1", "bez zástupných jmen, jen {jedna} závorka", {}},
        {"pass1", "", {}},
        {"pass1", "MR !{{ IID }} na {{\n  HEAD\n}}", {}},
        {"pass1", "{{iid}}", {"iid"}},
        {"pass1", "{{OLD_HEAD}}", {"OLD_HEAD"}},
        {"pass2", "{{OLD_HEAD}}", {"OLD_HEAD"}},
        {"example-comment", "{{OLD_HEAD}}", {"OLD_HEAD"}},
        {"delta", "{{OLD_HEAD}}..{{HEAD}}", {}},
        {"pass1", "prázdné {{}} jméno", {""}},
        {"pass1", "{{ \t }}", {""}},
        {"pass1", "{{{IID}}}", {}},
        {"pass1", "{{{NOPE}}}", {"NOPE"}},
        {"pass1", "{{a}b}}", {}},
        {"pass1", "{{X}} {{Y}} {{X}} {{Z}} {{X}}", {"X", "Y", "Z"}},
        {"pass1", "{{PROFILE_LABEL}}{{PŘÍLOHA}}", {"PŘÍLOHA"}},
        // Unclosed runs report nothing and do not stop later matches.
        {"pass1", "{{A {{B}} {{C", {"B"}},
        {"pass1", "{{A}", {}},
        {"pass1", "}}{{", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BriefTemplate::unknownPlaceholders(c.text, brief(c.brief)), c.unknown);
    }
}

TEST(BriefTemplateUnknown, BriefFilesOfTheCheckout) {
    struct Case {
        std::string_view brief;
        Names unknown;
    };
    // The lists follow the text of the brief files, so a changed placeholder there can need a
    // change here. pass2 reports forge because the known name is FORGE in capitals, and
    // example-comment reports OLD_HEAD because that name is not in its set.
    const Case cases[] = {
        {"pass1", {}},
        {"pass2", {"EXAMPLE_COMMENT", "forge"}},
        {"delta", {}},
        {"example-comment", {"OLD_HEAD"}},
    };
    for (const Case& c : cases) {
        const BriefTemplate::Brief& b = brief(c.brief);
        SCOPED_TRACE(b.fileName());
        EXPECT_EQ(BriefTemplate::unknownPlaceholders(fixtureText("briefs/" + b.fileName()), b), c.unknown);
    }
}

TEST(BriefTemplateUnknown, LongBraceRunsStayLinear) {
    // Many opening braces followed by a long run: each run is scanned once.
    std::string text(200000, '{');
    // Restarting the scan at each brace would cost about 200000 × 200000 = 4·10^10 steps. No time
    // limit is asserted; a quadratic scan would show as a test that hardly ends.
    text += std::string(200000, 'a');
    text += "}}";
    // The last two braces open the name, so the single result is the run of a's without any brace.
    EXPECT_EQ(BriefTemplate::unknownPlaceholders(text, brief("pass1")), Names{std::string(200000, 'a')});
    // 100000 openings and no close: searching to the end from each one would cost around 1.5·10^10
    // character steps. No name is completed, so the result is empty.
    std::string pairs;
    for (int i = 0; i < 100000; ++i)
        pairs += "{{x";
    EXPECT_TRUE(BriefTemplate::unknownPlaceholders(pairs, brief("pass1")).empty());
}

} // namespace
