// The Prompty tab's draft over briefs kept in memory, and the reader of
// brief files over real files.
#include "model/settings/brief_file.h"
#include "model/settings/briefs_draft.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace tessaline {
namespace {

// Keeps the briefs in two maps by name. A name missing from a map reads as an empty BriefRead, the
// same value BriefFile::read gives for a missing file, so the draft can tell "no file" from a file
// with a problem.
class MemoryBriefs : public BriefsHost {
public:
    std::string folder = "/home/u/.config/tessaline/briefs";
    std::map<std::string, BriefRead> custom;   // by brief name
    std::map<std::string, BriefRead> defaults; // by brief name
    // While set, saveBrief() returns it before touching `written` or `custom`, so a failed save
    // leaves no trace.
    std::optional<std::string> saveFailure;
    std::vector<std::pair<std::string, std::string>> written;

    std::string briefsDir() const override { return folder; }
    BriefRead customBrief(const BriefTemplate::Brief& brief) const override {
        auto found = custom.find(brief.name);
        return found == custom.end() ? BriefRead{} : found->second;
    }
    BriefRead defaultBrief(const BriefTemplate::Brief& brief) const override {
        auto found = defaults.find(brief.name);
        return found == defaults.end() ? BriefRead{} : found->second;
    }
    std::optional<std::string> saveBrief(const BriefTemplate::Brief& brief, const std::string& text) override {
        if (saveFailure) return saveFailure;
        written.emplace_back(brief.name, text);
        // A saved text becomes the custom copy, so a later read by the draft finds it in force.
        custom[brief.name] = BriefRead{text, std::nullopt};
        return std::nullopt;
    }
    std::optional<std::string> resetBrief(const BriefTemplate::Brief& brief) override {
        // erase() returns the number of removed entries, so resetting a brief without a custom
        // copy is a failure, as deleting a missing file would be.
        if (!custom.erase(brief.name)) return "Smazání se nepovedlo: No such file or directory";
        return std::nullopt;
    }
};

// Throws on an unknown name, so a mistyped name ends the test instead of running it on another
// brief.
const BriefTemplate::Brief& briefNamed(const std::string& name) {
    for (const auto& brief : BriefTemplate::briefs())
        if (brief.name == name) return brief;
    throw std::logic_error(name);
}

class BriefsDraftTest : public ::testing::Test {
protected:
    // Must stay above `draft`, which is built from it: members are initialised in the order of
    // declaration.
    MemoryBriefs host;
    BriefsDraft draft{host};
    void SetUp() override {
        // The name is part of each text, so an expectation shows which brief was loaded. This runs
        // after `draft` is built, so tests call load() or choose() before they look at a text.
        for (const auto& brief : BriefTemplate::briefs())
            host.defaults[brief.name] = BriefRead{"default " + brief.name + " {{IID}}\n", std::nullopt};
    }
};

TEST_F(BriefsDraftTest, ShowsTheFirstBriefFromTheCheckoutOrTheCustomCopy) {
    draft.load();
    EXPECT_EQ(draft.brief().title, "Průchod 1");
    EXPECT_EQ(draft.text(), "default pass1 {{IID}}\n");
    EXPECT_FALSE(draft.isCustom());
    EXPECT_FALSE(draft.canReset());
    EXPECT_EQ(draft.notePrefix(), "Výchozí text z checkoutu; uložením vznikne vlastní kopie v ");
    // Without a custom copy the note points to the folder; with one it names the file itself, as
    // checked below.
    EXPECT_EQ(draft.notePath(), host.folder);

    // The change behind the draft's back becomes visible only through the next load().
    host.custom["pass1"] = BriefRead{"mine", std::nullopt};
    draft.load();
    EXPECT_EQ(draft.text(), "mine");
    EXPECT_TRUE(draft.isCustom());
    EXPECT_EQ(draft.notePrefix(), "Vlastní verze: ");
    EXPECT_EQ(draft.notePath(), host.folder + "/pass1.md");
}

TEST_F(BriefsDraftTest, SaveIsOfferedOnlyForAnEdit) {
    draft.load();
    EXPECT_FALSE(draft.canSave());
    draft.setText(draft.text() + "x");
    EXPECT_TRUE(draft.canSave());
}

TEST_F(BriefsDraftTest, UnknownPlaceholdersBlockTheSave) {
    struct Case {
        std::string brief;
        std::string text;
        std::optional<std::string> refusal; // none: saved
    };
    // {{OLD_HEAD}} is accepted only in delta. Spaces inside the braces are ignored, while letter
    // case counts. Unknown names are listed once each in order of first appearance, so B, A, B
    // gives "{{B}}, {{A}}"; braces holding only spaces are reported as {{}}.
    const std::vector<Case> cases{
        {"pass1", "{{OLD_HEAD}}", "Neznámé placeholdery: {{OLD_HEAD}}"},
        {"delta", "{{OLD_HEAD}}", std::nullopt},
        {"pass1", "{{ IID }}", std::nullopt},
        {"pass1", "{{iid}}", "Neznámé placeholdery: {{iid}}"},
        {"pass1", "{{B}} {{A}} {{B}}", "Neznámé placeholdery: {{B}}, {{A}}"},
        {"pass1", "{{  }}", "Neznámé placeholdery: {{}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brief + " " + c.text);
        // A fresh host and draft for each case, so `written` starts empty and no message is left
        // from the case before.
        MemoryBriefs files;
        BriefsDraft local(files);
        // choose() comes before setText(), because it loads the brief and would replace the typed
        // text.
        local.choose(briefNamed(c.brief));
        local.setText(c.text);
        local.save();
        // Both outcomes leave a message; the ASSERT guards the dereferences below.
        ASSERT_TRUE(local.message());
        if (c.refusal) {
            EXPECT_EQ(local.message()->text, *c.refusal);
            EXPECT_TRUE(local.message()->isError);
            EXPECT_TRUE(files.written.empty());
            EXPECT_EQ(local.text(), c.text) << "the text stays in the editor";
        } else {
            EXPECT_EQ(local.message()->text, "Uloženo do " + files.folder + "/" + c.brief + ".md");
            EXPECT_FALSE(local.message()->isError);
            EXPECT_EQ(files.written.size(), 1u);
        }
    }
}

TEST_F(BriefsDraftTest, ASaveMakesTheCustomCopyAndAResetRemovesIt) {
    draft.load();
    draft.setText("edited {{HEAD}}");
    draft.save();
    EXPECT_TRUE(draft.isCustom());
    EXPECT_TRUE(draft.canReset());
    // The saved text is the new base for comparison, so there is no edit left to save.
    EXPECT_FALSE(draft.canSave());
    EXPECT_EQ(draft.notePrefix(), "Vlastní verze: ");

    draft.reset();
    EXPECT_FALSE(draft.isCustom());
    EXPECT_EQ(draft.text(), "default pass1 {{IID}}\n");
    ASSERT_TRUE(draft.message());
    EXPECT_EQ(draft.message()->text, "Vlastní verze smazána, platí výchozí text.");
    EXPECT_FALSE(draft.message()->isError);

    // The custom copy is already gone, so the host reports a failure and the draft shows it as an
    // error.
    draft.reset();
    ASSERT_TRUE(draft.message());
    EXPECT_TRUE(draft.message()->isError);

    host.saveFailure = "Uložení se nepovedlo: Permission denied";
    // This text has no placeholders, so it passes the draft's own check and the failure comes from
    // the host.
    draft.setText("x");
    draft.save();
    EXPECT_EQ(draft.message(), (BriefsDraft::Message{"Uložení se nepovedlo: Permission denied", true}));
    EXPECT_EQ(draft.text(), "x");
}

TEST_F(BriefsDraftTest, ChoosingABriefLoadsItAndKeepsTheMessage) {
    draft.load();
    draft.setText("{{nope}}");
    // Refused because of the unknown placeholder; this leaves the message that must survive the
    // switch of briefs.
    draft.save();
    draft.choose(briefNamed("delta"));
    EXPECT_EQ(draft.text(), "default delta {{IID}}\n") << "unsaved edits are dropped";
    EXPECT_TRUE(draft.message()) << "the message stays";
}

TEST_F(BriefsDraftTest, AFileThatCannotBeShownIsToldAndTheDefaultShown) {
    // A problem without a text: the file exists but cannot be shown. The draft still counts it as
    // custom and falls back to the default text for display.
    host.custom["pass1"] = BriefRead{std::nullopt, "soubor není v kódování UTF-8."};
    draft.load();
    EXPECT_TRUE(draft.isCustom()) << "the broken copy is in force and can be removed";
    EXPECT_EQ(draft.text(), "default pass1 {{IID}}\n");
    EXPECT_EQ(draft.loadProblem(), "Vlastní verzi nejde zobrazit: soubor není v kódování UTF-8.");

    // With no custom copy and an unreadable default there is nothing to fall back to, so the
    // editor is empty and the problem names the default text.
    host.custom.clear();
    host.defaults["pass1"] = BriefRead{std::nullopt, "na místě souboru je složka."};
    draft.load();
    EXPECT_EQ(draft.text(), "");
    EXPECT_EQ(draft.loadProblem(), "Výchozí text z checkoutu nejde zobrazit: na místě souboru je složka.");
}

TEST(BriefsPlaceholders, TheHintListsAll27NamesInOrder) {
    const std::string& list = BriefsDraft::placeholderList();
    EXPECT_EQ(list.rfind("{{COMPOSE_PROJECT}}, ", 0), 0u);
    EXPECT_TRUE(list.ends_with(", {{WORKTREE}}"));
    EXPECT_NE(list.find("{{OLD_HEAD}}"), std::string::npos);
    // 26 separators make 27 names, so adding or removing a placeholder means changing this number
    // too.
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), 26);
    EXPECT_TRUE(BriefsDraft::placeholderHint().starts_with("Placeholdery, které bot doplní: {{COMPOSE_PROJECT}}"));
    EXPECT_TRUE(BriefsDraft::placeholderHint().ends_with(
        " ({{OLD_HEAD}} jen v delta re-review). Jiné `{{…}}` bot odmítne, proto se bez nich neuloží. Změna platí od "
        "příštího review."));
}

TEST(BriefFiles, ReadsTextAndTellsWhyOtherFilesCannotBeShown) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned to the reader.
        std::ofstream(root + "/" + name, std::ios::binary) << bytes;
        return root + "/" + name;
    };
    // A missing file gives neither text nor problem, unlike the empty file below, whose text is
    // present and "".
    EXPECT_EQ(BriefFile::read(root + "/missing.md"), BriefRead{});
    EXPECT_EQ(BriefFile::read(write("ok.md", "Ahoj {{IID}} ✓")), (BriefRead{"Ahoj {{IID}} ✓", std::nullopt}));
    EXPECT_EQ(BriefFile::read(write("empty.md", "")), (BriefRead{"", std::nullopt}));
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and "t" cannot continue it.
    EXPECT_EQ(BriefFile::read(write("latin.md", "\xe9t\xe9")),
              (BriefRead{std::nullopt, "soubor není v kódování UTF-8."}));
    // The limit is inclusive: maxBytes + 1 is refused, and exactly maxBytes is read whole below.
    EXPECT_EQ(BriefFile::read(write("huge.md", std::string(BriefFile::maxBytes + 1, 'a'))),
              (BriefRead{std::nullopt, "soubor je větší než 1 MiB."}));
    EXPECT_EQ(BriefFile::read(write("limit.md", std::string(BriefFile::maxBytes, 'a'))).text->size(),
              BriefFile::maxBytes);
    std::filesystem::create_directory(root + "/folder.md");
    EXPECT_EQ(BriefFile::read(root + "/folder.md"), (BriefRead{std::nullopt, "na místě souboru je složka."}));
    // An ordinary open of a pipe for reading blocks until a writer appears, and there is none
    // here, so a reader that did so would hang the test.
    ASSERT_EQ(::mkfifo((root + "/pipe.md").c_str(), 0600), 0);
    EXPECT_EQ(BriefFile::read(root + "/pipe.md"), (BriefRead{std::nullopt, "není to obyčejný soubor."}))
        << "a pipe is never waited on";
}

} // namespace
} // namespace tessaline
