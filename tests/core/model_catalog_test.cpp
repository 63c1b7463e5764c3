/*
 * Checks ModelCatalog from raw text to disk: parsing an answer, turning single JSON elements into
 * entries, finding models by name, deciding when a refresh is due, and saving and loading the
 * cache. Parsing tests take inline JSON or the fixtures models/claude.json and models/codex.json,
 * and often compare a whole Entry, so one changed member is enough to fail. Cache tests first
 * build their own TemporaryFolder, then save or plant files under it and read them back. Two error
 * styles meet here: parse and save throw, while load answers nullopt for a cache it cannot use.
 */
#include "core/model_catalog.h"

#include "fixture.h"
#include "special_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <stdlib.h>

using namespace tessaline;

namespace {

using Entry = ModelCatalog::Entry;

ModelCatalog catalogOf(std::string_view text) {
    return ModelCatalog::parse(text);
}

// Binary mode keeps the bytes as they are on disk, so callers can compare them exactly. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces what the file held before; the parent folder must already exist. The stream is flushed
// and closed on return, so the next statement can read the file back.
void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessa-models-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters in place and returns a pointer
        // into that same buffer. That is why the pattern is a mutable string, and path_ takes its
        // own copy before the pattern is destroyed.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The overloads with an error code are used because a destructor must not throw, even when
        // the folder is already gone.
        std::error_code ignored;
        // The owner's rights come back before the removal: without write and search permission on
        // the folder, its contents could not be deleted.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// ---- Reading the answer ----

TEST(ModelCatalogParse, ReadsTheClaudeAnswer) {
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    EXPECT_EQ(catalog.provider, Provider::claude);
    EXPECT_EQ(catalog.claudeVersion, "2.3.1 (Claude Code)");
    EXPECT_EQ(catalog.codexVersion, std::nullopt);
    // ASSERT, not EXPECT: the next line dereferences the date, so the test has to stop here if it
    // is absent.
    ASSERT_TRUE(catalog.generatedAt);
    EXPECT_EQ(ISODate::format(*catalog.generatedAt), "2026-12-16T09:41:07.318Z");

    // The empty value and the bare string are left out.
    ASSERT_EQ(catalog.models.size(), 7u);
    // The members stand in the order value, resolved model, display name, description, family,
    // alias, efforts, default. The two booleans are on either side of the efforts, so swapping
    // them would still compile.
    EXPECT_EQ(catalog.models[0], (Entry{"opus",
                                        "claude-opus-4-5-20261101",
                                        "Opus 4.5",
                                        "Nejschopnější model pro složité úlohy",
                                        "opus",
                                        true,
                                        {"low", "medium", "high", "xhigh", "max"},
                                        false}));
    EXPECT_TRUE(catalog.models[1].isDefault);
    // No "family" key: derived from the resolved model, bracket suffix dropped.
    EXPECT_EQ(catalog.models[2].family, "sonnet");
    EXPECT_TRUE(catalog.models[3].efforts.empty());
    // A concrete entry without "resolvedModel" resolves to itself.
    EXPECT_EQ(catalog.models[5], (Entry{"claude-opus-4-1-20250805",
                                        "claude-opus-4-1-20250805",
                                        "Opus 4.1",
                                        "",
                                        "opus",
                                        false,
                                        {"low", "medium", "high"},
                                        false}));
    // The default entry has to be the one flagged above at index 1, not simply the first in the
    // list.
    ASSERT_TRUE(catalog.defaultEntry());
    EXPECT_EQ(catalog.defaultEntry()->value, "sonnet");
}

TEST(ModelCatalogParse, ReadsTheCodexAnswer) {
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/codex.json"));
    EXPECT_EQ(catalog.provider, Provider::codex);
    EXPECT_EQ(catalog.codexVersion, "0.81.0");
    EXPECT_EQ(catalog.claudeVersion, std::nullopt);
    ASSERT_EQ(catalog.models.size(), 3u);
    // "family": null gives none, even though "sol" is a family word.
    EXPECT_EQ(catalog.models[0].family, std::nullopt);
    EXPECT_EQ(catalog.models[0].efforts,
              (std::vector<std::string>{"minimal", "low", "medium", "high", "xhigh"}));
    EXPECT_EQ(catalog.models[2].resolvedModel, "gpt-5-codex-mini");
    EXPECT_EQ(catalog.models[2].family, std::nullopt);
    EXPECT_FALSE(catalog.models[2].alias);
}

TEST(ModelCatalogParse, EmptyModelsListIsAClaudeCatalogWithNothingElse) {
    // An empty list is still a list, so this parses instead of throwing, and a missing provider
    // means claude.
    const ModelCatalog catalog = catalogOf(R"({"models": []})");
    EXPECT_TRUE(catalog.models.empty());
    EXPECT_EQ(catalog.provider, Provider::claude);
    EXPECT_EQ(catalog.generatedAt, std::nullopt);
    EXPECT_EQ(catalog.claudeVersion, std::nullopt);
    EXPECT_EQ(catalog.codexVersion, std::nullopt);
    EXPECT_EQ(catalog.defaultEntry(), std::nullopt);
}

TEST(ModelCatalogParse, TopLevelMembersOfOtherKindsCountAsAbsent) {
    // The models list is present so that parsing gets past its one required member. After that, a
    // member of the wrong kind is dropped quietly: the number 2 is no version, and a string that
    // is no ISO date gives no generatedAt.
    const ModelCatalog catalog = catalogOf(
        R"({"models": [], "provider": "CODEX", "claudeVersion": 2, "cliVersion": null, "generatedAt": "včera"})");
    EXPECT_EQ(catalog.provider, Provider::claude); // the comparison is exact
    EXPECT_EQ(catalog.claudeVersion, std::nullopt);
    EXPECT_EQ(catalog.codexVersion, std::nullopt);
    EXPECT_EQ(catalog.generatedAt, std::nullopt);
    EXPECT_EQ(catalogOf(R"({"models": [], "provider": 1})").provider, Provider::claude);
}

TEST(ModelCatalogParse, WithoutAModelsListThrows) {
    // These are all well-formed JSON, so the reader accepts them; what fails is the later demand
    // for an array under "models" in a top-level object. The cases cover a wrong kind of value, a
    // wrong top level and a key that is one letter short.
    for (std::string_view text : {R"({"models": {}})", R"([{"value": "opus"}])", R"({"model": []})", "null",
                                  R"({"models": "opus"})", R"("models")"}) {
        SCOPED_TRACE(text);
        // A try block instead of EXPECT_THROW, because the message and the offset are checked too.
        // The offset is 0 since the complaint concerns the document as a whole and not a position
        // in it.
        try {
            catalogOf(text);
            ADD_FAILURE() << "no error";
        } catch (const JSONParseError& error) {
            EXPECT_EQ(error.message(), "model catalog without a models list");
            EXPECT_EQ(error.offset(), 0u);
        }
    }
}

TEST(ModelCatalogParse, OutputThatIsNotJSONGivesTheReadersError) {
    // Here the text itself is broken: empty, plain words, or cut off inside the array. Only the
    // exception type is checked, so the wording stays the JSON reader's own.
    for (std::string_view text : {"", "Error: claude not found\n", R"({"models": [)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(catalogOf(text), JSONParseError);
    }
}

TEST(ModelCatalogEntry, ElementsThatAreSkipped) {
    // An entry needs an object with a non-empty string under "value"; anything else gives nullopt
    // instead of an exception. That lets one odd element be left out without losing the rest of
    // the catalog.
    for (std::string_view text : {R"({"value": ""})", R"({"value": 5})", R"("opus")",
                                  R"({"displayName": "Opus"})", "null", R"([{"value": "opus"}])"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Entry::from(JSONValue::parse(text)), std::nullopt);
    }
}

TEST(ModelCatalogEntry, FallbacksOfEveryMember) {
    struct Case {
        std::string_view json;
        Entry expected;
    };
    // Resolved model and display name fall back to the value, the description to an empty string,
    // and the family to a word found in the resolved model. Without a boolean "alias", the entry
    // is an alias when value and resolved model differ. So "opus" with the number 4 as its
    // resolved model resolves to "opus" and is no alias, although the same value with
    // "claude-opus-4-1" is one.
    const Case cases[] = {
        // Only the value: a concrete entry named by itself.
        {R"({"value": "claude-opus-4-1"})",
         {"claude-opus-4-1", "claude-opus-4-1", "claude-opus-4-1", "", "opus", false, {}, false}},
        // An alias by the value/resolved-model rule.
        {R"({"value": "opus", "resolvedModel": "claude-opus-4-1"})",
         {"opus", "claude-opus-4-1", "opus", "", "opus", true, {}, false}},
        // The value is taken as written, spaces included; the test is exact.
        {R"({"value": " opus ", "resolvedModel": "opus"})",
         {" opus ", "opus", " opus ", "", "opus", true, {}, false}},
        // Members of other kinds fall back; "alias" as a string is ignored.
        {R"({"value": "opus", "resolvedModel": 4, "displayName": null, "description": [], "alias": "yes", "isDefault": 1})",
         {"opus", "opus", "opus", "", "opus", false, {}, false}},
        // A present family of another kind is none, without deriving.
        {R"({"value": "opus", "family": null})",
         {"opus", "opus", "opus", "", std::nullopt, false, {}, false}},
        {R"({"value": "opus", "family": 7})", {"opus", "opus", "opus", "", std::nullopt, false, {}, false}},
        // An explicit family and alias win.
        {R"({"value": "x-1", "resolvedModel": "y", "family": "mythos", "alias": false})",
         {"x-1", "y", "x-1", "", "mythos", false, {}, false}},
        // Efforts: only strings, in order; a string instead of a list is none.
        {R"({"value": "gpt-5", "efforts": ["low", 3, "high", null]})",
         {"gpt-5", "gpt-5", "gpt-5", "", std::nullopt, false, {"low", "high"}, false}},
        {R"({"value": "gpt-5", "efforts": "high"})",
         {"gpt-5", "gpt-5", "gpt-5", "", std::nullopt, false, {}, false}},
        {R"({"value": "sol", "isDefault": true, "displayName": "Sol", "description": "Výchozí"})",
         {"sol", "sol", "Sol", "Výchozí", "sol", false, {}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // An optional is compared with a plain Entry here, so a skipped element fails the case as
        // well.
        EXPECT_EQ(Entry::from(JSONValue::parse(c.json)), c.expected);
    }
}

TEST(ModelCatalogParse, DocumentKeepsUnknownKeys) {
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    // The catalog keeps the parsed JSON beside its typed members. Keys that no member represents
    // survive only there.
    EXPECT_EQ(catalog.document, JSONValue::parse(fixtureText("models/claude.json")));
    ASSERT_NE(catalog.document.find("source"), nullptr);
}

// ---- Lookup ----

TEST(ModelCatalogLookup, NamesAreTrimmedAndCaseBlind) {
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    struct Case {
        std::string_view name;
        std::optional<std::string> value;
    };
    // A bracket suffix counts in lookups, unlike in the family rule.
    // "CLAUDE-SONNET-4-5-20260929[1M]" equals no value even when case is ignored, so the pass over
    // resolved models decides, and it finds "sonnet[1m]" rather than "sonnet".
    const Case cases[] = {
        {"opus", "opus"},
        {" OPUS \n", "opus"},
        {"Sonnet", "sonnet"},
        // A concrete id finds its own entry before the alias resolving to it.
        {"claude-opus-4-5-20261101", "claude-opus-4-5-20261101"},
        // Resolved models are tried after every value.
        {"claude-haiku-4-5-20261015", "haiku"},
        {"CLAUDE-SONNET-4-5-20260929[1M]", "sonnet[1m]"},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"gpt-5-codex", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = catalog.entry(c.name);
        EXPECT_EQ(entry ? std::optional(entry->value) : std::nullopt, c.value);
        // isKnown must agree with entry for the same name, including blank names, which are never
        // known.
        EXPECT_EQ(catalog.isKnown(c.name), c.value.has_value());
    }
}

TEST(ModelCatalogLookup, ValuesAreTriedBeforeResolvedModels) {
    // The alias comes first on purpose. A single pass testing value and resolved model together
    // would stop at it and give the display name "opus"; "Opus 4.1" proves that the second entry
    // was found by its value.
    const ModelCatalog catalog = catalogOf(R"({"models": [
        {"value": "opus", "resolvedModel": "claude-opus-4-1"},
        {"value": "claude-opus-4-1", "displayName": "Opus 4.1"}]})");
    EXPECT_EQ(catalog.entry("claude-opus-4-1")->displayName, "Opus 4.1");
    EXPECT_EQ(catalog.entry("opus")->value, "opus");
}

TEST(ModelCatalogLookup, Efforts) {
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    // Callers can tell two cases apart: nullopt means the model is not in the catalog, an empty
    // list means it is known and has no efforts.
    EXPECT_EQ(catalog.efforts("nobody"), std::nullopt);
    EXPECT_EQ(catalog.efforts("haiku"), std::vector<std::string>{});
    EXPECT_EQ(catalog.efforts("claude-opus-4-1-20250805"),
              (std::vector<std::string>{"low", "medium", "high"}));
}

TEST(ModelCatalogLookup, Matches) {
    EXPECT_TRUE(ModelCatalog::matches(" Opus\n", "opus"));
    // Two blank names match each other here, although looking up a blank name in a catalog finds
    // nothing.
    EXPECT_TRUE(ModelCatalog::matches("", " "));
    EXPECT_FALSE(ModelCatalog::matches("opus", "opus-4"));
}

// ---- Refresh rule ----

TEST(ModelCatalogRefresh, NeedsRefresh) {
    // A fixed present moment keeps the boundary cases exact, independent of the clock and of how
    // long the test runs.
    const Date now = *ISODate::parse("2026-12-16T10:00:00Z");
    // Gives the time of the last refresh as an age in seconds; a negative age lies in the future.
    const auto ago = [&](double seconds) { return std::optional(addingSeconds(now, -seconds)); };
    EXPECT_EQ(ModelCatalog::refreshInterval, 300.0);
    EXPECT_TRUE(ModelCatalog::needsRefresh(std::nullopt, false, now));
    EXPECT_FALSE(ModelCatalog::needsRefresh(ago(299), false, now));
    EXPECT_FALSE(ModelCatalog::needsRefresh(ago(0), false, now));
    // The limit itself counts as due: an age of 299 seconds is still fresh, 300 is not. The same
    // holds for the custom interval below, with 59 and 60.
    EXPECT_TRUE(ModelCatalog::needsRefresh(ago(300), false, now));
    EXPECT_TRUE(ModelCatalog::needsRefresh(ago(-1), false, now)); // clock set back
    // The flag overrides the age: one second old would otherwise be fresh.
    EXPECT_TRUE(ModelCatalog::needsRefresh(ago(1), true, now));
    EXPECT_FALSE(ModelCatalog::needsRefresh(ago(59), false, now, 60));
    EXPECT_TRUE(ModelCatalog::needsRefresh(ago(60), false, now, 60));
}

// ---- The cache file ----

TEST(ModelCatalogCache, SaveCreatesTheFolderAndKeepsUnknownKeys) {
    TemporaryFolder folder;
    // Neither "state" nor "tessaline" exists yet, so save has to create more than one level.
    const std::string path = (folder.path() / "state" / "tessaline" / "models.json").string();
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    catalog.save(path);

    const std::string written = readFile(path);
    EXPECT_EQ(written, catalog.serialized());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
    // Together with the line above: the file ends in exactly one newline.
    EXPECT_NE(written[written.size() - 2], '\n');
    // Pins the layout, two spaces of indentation and one member per line, as well as the survival
    // of a key that has no typed member.
    EXPECT_NE(written.find("\n  \"source\": \"claude-code\",\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    EXPECT_EQ(ModelCatalog::load(path), catalog);
}

TEST(ModelCatalogCache, SaveReplacesAnOlderCache) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "models-codex.json").string();
    // The older cache is valid and would load as a claude catalog, so the provider check at the
    // end shows that the new content is what gets read.
    writeFile(path, "{\"models\": []}\n");
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/codex.json"));
    catalog.save(path);
    EXPECT_EQ(ModelCatalog::load(path), catalog);
    EXPECT_EQ(ModelCatalog::load(path)->provider, Provider::codex);
}

TEST(ModelCatalogCache, FailedRenameLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    // A folder in the way of the cache file: the rename fails.
    const std::filesystem::path path = folder.path() / "models.json";
    std::filesystem::create_directory(path);
    // The child makes the folder non-empty and serves as a witness: if it is still there
    // afterwards, the failed save removed nothing.
    std::filesystem::create_directory(path / "inside");
    const ModelCatalog catalog = catalogOf(R"({"models": []})");
    try {
        catalog.save(path.string());
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_NE(error.code().value(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
}

TEST(ModelCatalogCache, AFileInPlaceOfTheFolderThrows) {
    TemporaryFolder folder;
    // "state" is a plain file, so the parent folder of the cache cannot be created. The error
    // comes from that step, before there is a cache file to write, and the file in the way keeps
    // its text.
    writeFile(folder.path() / "state", "not a folder");
    const std::filesystem::path path = folder.path() / "state" / "models.json";
    EXPECT_THROW(catalogOf(R"({"models": []})").save(path.string()), std::filesystem::filesystem_error);
    EXPECT_EQ(readFile(folder.path() / "state"), "not a folder");
}

TEST(ModelCatalogCache, DamagedCachesAreNoCatalog) {
    TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "models.json";
    EXPECT_EQ(ModelCatalog::load(path.string()), std::nullopt); // missing

    const std::string whole = fixtureText("models/claude.json");
    // Empty, cut in half, without a models list, and with the wrong top level. The last one has
    // its list but breaks UTF-8 inside an unknown key: 0xC3 starts a two-byte sequence and 0x28
    // cannot continue it. The views point into the string above, which must outlive the loop.
    for (std::string_view text : {std::string_view(""), std::string_view(whole).substr(0, whole.size() / 2),
                                  std::string_view("{\"models\": {}}"), std::string_view("[]"),
                                  std::string_view("{\"models\": [], \"x\": \"\xC3\x28\"}")}) {
        writeFile(path, text);
        EXPECT_EQ(ModelCatalog::load(path.string()), std::nullopt) << text;
    }
    // A folder where the file should be.
    EXPECT_EQ(ModelCatalog::load(folder.path().string()), std::nullopt);
}

} // namespace

// The cache is loaded at start-up: a pipe, a device or a huge file in its
// place is no catalog, at once.
TEST(ModelCatalogCache, APipeADeviceOrAHugeFileIsNoCatalogAtOnce) {
    TemporaryFolder folder;
    // The ull suffix is needed: shifting a 32-bit int by 32 is undefined, whereas this gives
    // 4294967296.
    const tessaline::testing::SpecialFiles files((folder.path() / "models.json").string(), 1ull << 32);
    for (const std::string& name : files.names()) {
        files.make(name);
        EXPECT_EQ(tessaline::testing::promptly(name, [&] { return ModelCatalog::load(files.path()); }),
                  std::nullopt)
            << name;
    }
}

// The save never follows a link planted where its temporary file used to be.
TEST(ModelCatalogCache, SaveNeverWritesThroughALinkAtTheTemporaryName) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "models.json").string();
    const std::string victim = (folder.path() / "victim").string();
    writeFile(victim, "the user's own file\n");
    // Opening this name for writing in the usual way would follow the link and overwrite the
    // victim.
    std::filesystem::create_symlink(victim, path + ".tmp");
    const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    catalog.save(path);
    EXPECT_EQ(readFile(victim), "the user's own file\n");
    EXPECT_EQ(ModelCatalog::load(path), catalog);
    // The link is still in place, so the save neither removed it nor renamed it over the cache
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp"));
}
