/*
 * Pins down how JSON text is read, looked up, edited and written. JSONValue::parse returns a value
 * or throws JSONParseError with a message and a byte offset. Accessors answer a missing key or a
 * wrong kind with an absent value, and edits return a new value and leave the receiver as it was.
 * Members keep their order and duplicates, and numbers keep their literal, so equality and output
 * depend on both. Sub-values keep their document alive, while JSONReusingParser holds one current
 * value that its next parse replaces.
 */
#include "core/json_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaline;

namespace {

// The input is a std::string rather than a C string because one case has a NUL byte in the middle,
// which would end a C string early.
struct ErrorCase {
    std::string input;
    std::string message;
    std::size_t offset;
};

// Makes control and non-ASCII bytes visible in failure traces. Byte 0xEF has the halves 14 and 15,
// so it prints as \xef. A backslash in the input is not escaped, so the result is for reading and
// cannot be turned back into the input.
std::string describe(const std::string& input) {
    std::string out;
    // The loop variable must be unsigned: with a signed char, 0xEF would be negative, and shifting
    // it right would index outside the hex table.
    for (unsigned char c : input) {
        if (c < 0x20 || c >= 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

// Both message and offset are compared exactly, so a change in where the parser notices a problem
// fails here even if the text is still rejected.
TEST(JSONValueParse, ErrorsCarryMessageAndOffset) {
    const std::vector<ErrorCase> cases = {
        {"", "unexpected end of input", 0},
        {"   ", "unexpected end of input", 3},
        {"x", "unexpected character", 0},
        {"{} x", "unexpected trailing characters", 3},
        {"{}x", "unexpected trailing characters", 2},
        {"\xEF\xBB\xBF{}", "unexpected character", 0},
        {"\f1", "unexpected character", 0},
        {"[1,]", "unexpected character", 3},
        {"[1 2]", "expected ']'", 3},
        {"[1", "expected ']'", 2},
        {"{\"a\":1,}", "expected '\"'", 7},
        {"{\"a\":1 \"b\":2}", "expected '}'", 7},
        {"{\"a\" 1}", "expected ':'", 5},
        {"{\"a\"", "expected ':'", 4},
        {"{a:1}", "expected '\"'", 1},
        {"{\"a\":}", "unexpected character", 5},
        {"\"abc", "unterminated string", 4},
        {"\"a\tb\"", "control character in string", 3},
        {"\"a\nb\"", "control character in string", 3},
        {std::string("\"a\0b\"", 5), "control character in string", 3},
        {"\"ab\\", "unterminated escape", 4},
        {"\"\\x\"", "invalid escape", 3},
        {"\"\\u+041\"", "invalid \\u escape", 3},
        {"\"\\u00g1\"", "invalid \\u escape", 3},
        {"\"\\u12\"", "invalid \\u escape", 3},
        {"\"\\u12", "invalid \\u escape", 3},
        {"\"\\ud83dx\"", "lone surrogate", 7},
        {"\"\\ud83d\"", "lone surrogate", 7},
        {"\"\\ud83d\\n\"", "lone surrogate", 7},
        {"\"\\ud83d\\u0041\"", "invalid surrogate pair", 13},
        {"\"\\ud83d\\ud83d\"", "invalid surrogate pair", 13},
        {"\"\\ud83d\\uzzzz\"", "invalid \\u escape", 9},
        {"\"\\ude00\"", "invalid code point", 7},
        {"tru", "invalid literal", 0},
        {"[nul]", "invalid literal", 1},
        {"fals", "invalid literal", 0},
        {"truex", "unexpected trailing characters", 4},
        {"[truex]", "expected ']'", 5},
        {"1e", "invalid number", 2},
        {"-", "invalid number", 1},
        {"1e+", "invalid number", 3},
        {"1+2", "invalid number", 3},
        {"1.2.3", "invalid number", 5},
        {"--1", "invalid number", 3},
        {"[1.5x]", "expected ']'", 4},
        {"1.5x", "unexpected trailing characters", 3},
    };
    for (const ErrorCase& c : cases) {
        // Names the input in each failure below, since all the rows share the same expectations.
        SCOPED_TRACE(describe(c.input));
        try {
            JSONValue::parse(c.input);
            // Reached when the parse accepts the text; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const JSONParseError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.offset(), c.offset);
            EXPECT_EQ(error.description(), c.message + " at offset " + std::to_string(c.offset));
            // what() has to carry the same text as description(), offset included, for code that
            // catches a plain std::exception.
            EXPECT_STREQ(error.what(), error.description().c_str());
        }
    }
}

TEST(JSONValueParse, NumbersKeepTheirLiteral) {
    // The accepted forms are wider than standard JSON: leading zeros, a bare trailing point and a
    // missing leading digit all pass. Even 1e400, which no double can hold, keeps its text,
    // because parsing does not convert the number.
    for (std::string literal : {"1.50", "-0", "1E3", "007", "1.", "-.5", "2e+5", "0.25e-3", "1e400",
                                "123456789012345678901234567890"}) {
        SCOPED_TRACE(literal);
        // The blanks on both sides show that the stored literal covers the number alone.
        JSONValue value = JSONValue::parse(" " + literal + " ");
        ASSERT_TRUE(value.isNumber());
        EXPECT_EQ(*value.numberText(), literal);
        EXPECT_EQ(value.serialized(), literal);
    }
}

TEST(JSONValueParse, StringsDecodeEscapesAndRepairUTF8) {
    struct Case {
        std::string input;
        std::string text;
    };
    const std::vector<Case> cases = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u00E9x")", "\xC3\xA9x"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("a\tb\"\\\/\b\f\n\r")", "a\tb\"\\/\b\f\n\r"},
        {R"("\u0000")", std::string("\0", 1)},
        {"\"\x7F\"", "\x7F"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        // Ill-formed bytes: each maximal ill-formed subsequence is one U+FFFD.
        {"\"a\xFF"
         "b\"",
         "a\xEF\xBF\xBD"
         "b"},
        {"\"\xE2\x82\"", "\xEF\xBF\xBD"},
        {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\"\xF0\x9F\x98\"", "\xEF\xBF\xBD"},
        // A truncated raw sequence before an escape stays one replacement.
        {"\"\xC3\\u00e9\"", "\xEF\xBF\xBD\xC3\xA9"},
        {"\"\xE2\x82\\n\"", "\xEF\xBF\xBD\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.input));
        JSONValue value = JSONValue::parse(c.input);
        ASSERT_TRUE(value.isString());
        EXPECT_EQ(*value.stringPtr(), c.text);
    }
}

TEST(JSONValueParse, WhitespaceIsOnlySpaceTabLineFeedCarriageReturn) {
    // Blanks are allowed inside the empty braces as well as around the value.
    EXPECT_EQ(JSONValue::parse(" \t\r\n{ } \r\n"), JSONValue::object());
    EXPECT_THROW(JSONValue::parse("\v{}"), JSONParseError);
    // C2 A0 is the UTF-8 form of the no-break space, which counts as trailing text here and not as
    // a blank.
    EXPECT_THROW(JSONValue::parse("{}\xC2\xA0"), JSONParseError);
}

TEST(JSONValueParse, NestingIsBounded) {
    const std::size_t limit = JSONValue::maxDepth;
    // Exactly limit arrays are open at once here, the deepest nesting that still has to parse.
    std::string fits = std::string(limit, '[') + std::string(limit, ']');
    EXPECT_NO_THROW(JSONValue::parse(fits));

    std::string deep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
    try {
        JSONValue::parse(deep);
        ADD_FAILURE() << "parsed";
    } catch (const JSONParseError& error) {
        EXPECT_EQ(error.message(), "nesting too deep");
        // The bracket that goes one too deep is number limit + 1, so its zero-based offset is
        // limit. The error comes at the opening bracket, before any closing one is read.
        EXPECT_EQ(error.offset(), limit);
    }

    // Objects count alike; a very deep torn document fails cleanly too.
    std::string objects;
    // The loop runs limit + 1 times and each piece is five bytes long, so the brace that breaks
    // the limit stands at limit * 5. The text also has no end, yet the depth error must come
    // first.
    for (std::size_t i = 0; i <= limit; ++i)
        objects += "{\"a\":";
    try {
        JSONValue::parse(objects);
        ADD_FAILURE() << "parsed";
    } catch (const JSONParseError& error) {
        EXPECT_EQ(error.message(), "nesting too deep");
        EXPECT_EQ(error.offset(), limit * 5);
    }
    // A million open brackets must end in an exception; a parser that recursed for each one
    // without a bound could run out of stack.
    EXPECT_THROW(JSONValue::parse(std::string(1000000, '[')), JSONParseError);
}

// A parse writes straight into room sized from the text's length: texts that
// make the most nodes or the most bytes per input byte fill it to the brim.
TEST(JSONValueParse, TextsThatFillTheirRoom) {
    // The separator goes between the pieces and not after the last, so three times "0" with ","
    // gives "0,0,0" and the arrays built from it stay valid.
    const auto repeated = [](std::string_view piece, std::size_t times, std::string_view separator) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) {
            if (i > 0) text += separator;
            text += piece;
        }
        return text;
    };
    // Each 0xFF byte is ill-formed on its own and turns into the three bytes of U+FFFD, so 999
    // input bytes decode to 2997, the largest growth per byte in this table.
    const std::string invalid(999, '\xff');
    const std::string replaced = repeated("\xEF\xBF\xBD", 999, "");
    struct Case {
        const char* name;
        std::string text;
        std::size_t items;          // of the root array (0: not an array)
        // Compared when that item or root is a string; for the other kinds the number has no
        // effect.
        std::size_t firstTextBytes; // of the first item, or of the root text
    };
    const std::vector<Case> cases{
        {"one digit", "0", 0, 1},
        {"empty text", "\"\"", 0, 0},
        {"digits, a node every two bytes", "[" + repeated("0", 40000, ",") + "]", 40000, 1},
        {"empty arrays", "[" + repeated("[]", 3000, ",") + "]", 3000, 0},
        {"members", "[{" + repeated("\"\":0", 2000, ",") + "}]", 1, 0},
        {"invalid bytes, three bytes each", "\"" + invalid + "\"", 0, replaced.size()},
        {"one invalid byte a string", "[" + repeated("\"\xff\"", 20000, ",") + "]", 20000, 3},
        {"escapes of three-byte characters", "\"" + repeated("\\u0800", 1000, "") + "\"", 0, 3000},
        {"escaped pairs", "\"" + repeated("\\ud83d\\ude00", 500, "") + "\"", 0, 2000},
        {"invalid keys", "{\"" + invalid + "\":\"" + invalid + "\"}", 0, 0},
    };
    // One parser serves all the texts in both rounds, so anything left over from an earlier text
    // would show up as a difference from the fresh parse.
    JSONReusingParser reusing;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // In order and back again: the reused room grows and shrinks.
            const Case& c = cases[round == 0 ? i : cases.size() - 1 - i];
            const JSONValue value = JSONValue::parse(c.text);
            if (c.items > 0) {
                ASSERT_EQ(value.items().size(), c.items) << c.name;
                const JSONValue& first = value.items()[0];
                if (first.isString()) EXPECT_EQ(first.stringPtr()->size(), c.firstTextBytes) << c.name;
            } else if (value.isString()) {
                EXPECT_EQ(value.stringPtr()->size(), c.firstTextBytes) << c.name;
            }
            EXPECT_EQ(reusing.parse(c.text), value) << c.name;
            // Writing and reading again must give an equal value, also where the input bytes were
            // replaced, since the repaired text is valid UTF-8.
            EXPECT_EQ(JSONValue::parse(value.serialized()), value) << c.name;
        }
    }
    // The loop does not look at member texts, so the repaired key and value of this object are
    // checked here.
    const JSONValue keys = JSONValue::parse(cases.back().text);
    EXPECT_EQ(keys.members().at(0).key, replaced);
    EXPECT_EQ(keys.members().at(0).value.stringPtr(), replaced);
}

TEST(JSONValueAccess, LookupTakesTheFirstMemberAndWrongKindsAreAbsent) {
    // The document has a repeated key, a string that looks like a number, nested objects and a
    // null, so each lookup below can miss for a different reason.
    JSONValue doc = JSONValue::parse(R"({"a": 1, "a": 2, "s": "3", "o": {"b": {"c": true}}, "n": null})");
    EXPECT_EQ(doc["a"]->intValue(), 1);
    EXPECT_EQ(doc.find("a")->intValue(), 1);
    // operator[] answers with an optional and find with a pointer, so a missing key is nullopt
    // from one and nullptr from the other.
    EXPECT_EQ(doc["missing"], std::nullopt);
    EXPECT_EQ(doc.find("missing"), nullptr);
    // No conversion between kinds: the string "3" is not read as the integer 3, nor the number as
    // a string below.
    EXPECT_EQ(doc["s"]->intValue(), std::nullopt);
    EXPECT_EQ(doc["s"]->stringValue(), "3");
    EXPECT_EQ(doc["a"]->stringValue(), std::nullopt);
    EXPECT_EQ(doc["a"]->boolValue(), std::nullopt);
    // A member holding null is present and says so, unlike a missing key, which gives no value to
    // ask.
    EXPECT_TRUE(doc["n"]->isNull());
    EXPECT_FALSE(doc["a"]->isNull());
    EXPECT_EQ(doc.valueAt({"o", "b", "c"})->boolValue(), true);
    // An empty path leads to the document itself.
    EXPECT_EQ(doc.valueAt({}), doc);
    EXPECT_EQ(doc.valueAt({"o", "x"}), std::nullopt);
    // The path tries to go on through the number 1, which has no members; that is absent, not an
    // error.
    EXPECT_EQ(doc.valueAt({"a", "b"}), std::nullopt);
    EXPECT_EQ(doc.findAt({"o", "b", "c"})->boolValue(), true);
    EXPECT_EQ(doc.findAt({"s", "x"}), nullptr);
    EXPECT_EQ(doc["s"]->members(), nullptr);
    EXPECT_EQ(doc.items(), nullptr);
    // Five, because both members named "a" are counted.
    EXPECT_EQ(doc.members()->size(), 5u);
    EXPECT_EQ(JSONValue::parse("[1]")["a"], std::nullopt);
    EXPECT_EQ(JSONValue::parse(R"("x")").numberText(), std::nullopt);
    EXPECT_EQ(JSONValue::parse("1").stringPtr(), std::nullopt);
}

TEST(JSONValueAccess, NumericReading) {
    struct Case {
        std::string literal;
        std::optional<double> asDouble;
        std::optional<std::int64_t> asInt;
    };
    // intValue goes by the value and not the spelling, so "3.0" and "1e3" are integers and "2.5"
    // is not. It stops at 2^53 - 1 = 9007199254740991 on both sides: one more still reads as a
    // double but no longer as an integer, since from there on doubles cannot tell all neighbouring
    // integers apart. 1e400 is too large for a double and is absent from both.
    const std::vector<Case> cases = {
        {"3", 3.0, 3},
        {"3.0", 3.0, 3},
        {"1e3", 1000.0, 1000},
        {"-0", -0.0, 0},
        {"2.5", 2.5, std::nullopt},
        {"9007199254740991", 9007199254740991.0, 9007199254740991},
        {"-9007199254740991", -9007199254740991.0, -9007199254740991},
        {"9007199254740992", 9007199254740992.0, std::nullopt},
        {"1e300", 1e300, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},
        {"007", 7.0, 7},
        {"1.", 1.0, 1},
        {"-.5", -0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        JSONValue value = JSONValue::parse(c.literal);
        EXPECT_EQ(value.doubleValue(), c.asDouble);
        EXPECT_EQ(value.intValue(), c.asInt);
    }
    EXPECT_EQ(JSONValue::parse(R"("3")").intValue(), std::nullopt);
    EXPECT_EQ(JSONValue::parse(R"("3")").doubleValue(), std::nullopt);
    EXPECT_EQ(JSONValue::parse("true").intValue(), std::nullopt);
    // A number built from an unchecked literal that does not read.
    EXPECT_EQ(JSONValue::number("abc").doubleValue(), std::nullopt);
    // Common text-to-double conversions accept "nan", so it has to be turned away explicitly or by
    // a finiteness check.
    EXPECT_EQ(JSONValue::number("nan").doubleValue(), std::nullopt);
}

TEST(JSONValueBuild, NumbersFromIntegersAndDoubles) {
    EXPECT_EQ(*JSONValue::fromInt(-5).numberText(), "-5");
    // The text covers the full 64-bit range, although intValue would not give this number back.
    EXPECT_EQ(*JSONValue::fromInt(INT64_MIN).numberText(), "-9223372036854775808");
    struct Case {
        double value;
        std::string text;
    };
    // Whole values are written without a point, up to 999999999999999; 1e15 already takes an
    // exponent. Negative zero loses its sign, and the others keep the short form that reads back
    // to the same double.
    const std::vector<Case> cases = {
        {2.0, "2"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {0.25, "0.25"},
        {12.5, "12.5"},
        {-3.0, "-3"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"},
        {0.1, "0.1"},
        {1e-7, "1e-07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JSONValue value = JSONValue::fromDouble(c.value);
        EXPECT_EQ(*value.numberText(), c.text);
        // Negative zero passes as well: it comes back as 0, and the two compare equal.
        EXPECT_EQ(value.doubleValue(), c.value);
    }
}

TEST(JSONValueEdit, SettingFollowsThePath) {
    JSONValue five = JSONValue::parse(R"({"a": 5})");
    JSONValue one = JSONValue::fromInt(1);
    // The number 5 stands where the path needs an object, so it gives way to a new one.
    EXPECT_EQ(five.setting({"a", "b"}, one), JSONValue::parse(R"({"a": {"b": 1}})"));
    // Missing steps are created, and the new member goes after those already there.
    EXPECT_EQ(JSONValue::parse(R"({"x": 0})").setting({"a", "b"}, one),
              JSONValue::parse(R"({"x": 0, "a": {"b": 1}})"));
    // With an empty path the new value takes the place of the whole document.
    EXPECT_EQ(five.setting({}, one), one);
    EXPECT_EQ(JSONValue::null().setting({"a", "b"}, one), JSONValue::parse(R"({"a": {"b": 1}})"));
    // A root that is not an object is replaced too, and the elements of the array are lost.
    EXPECT_EQ(JSONValue::parse("[1, 2]").setting({"a"}, one), JSONValue::parse(R"({"a": 1})"));
    // Every duplicate changes in place, so readers taking the first and the
    // last member agree.
    EXPECT_EQ(JSONValue::parse(R"({"k": 1, "a": 2, "a": 3})").setting({"a"}, JSONValue::boolean(true)),
              JSONValue::parse(R"({"k": 1, "a": true, "a": true})"));
    // The receiver is unchanged.
    EXPECT_EQ(five, JSONValue::parse(R"({"a": 5})"));
}

TEST(JSONValueEdit, RemovingFollowsThePath) {
    JSONValue doc = JSONValue::parse(R"({"a": 1, "b": {"c": 2, "d": 3}, "a": 4})");
    // Every duplicate goes.
    EXPECT_EQ(doc.removing({"a"}), JSONValue::parse(R"({"b": {"c": 2, "d": 3}})"));
    EXPECT_EQ(doc.removing({"b", "c"}), JSONValue::parse(R"({"a": 1, "b": {"d": 3}, "a": 4})"));
    EXPECT_EQ(doc.removing({"missing"}), doc);
    // The path would have to pass through a number, so there is nothing to remove, and the number
    // stays.
    EXPECT_EQ(doc.removing({"a", "x"}), doc);
    EXPECT_EQ(doc.removing({"b", "x"}), doc);
    // An empty path removes nothing, unlike in setting, where it replaces everything.
    EXPECT_EQ(doc.removing({}), doc);
    EXPECT_EQ(JSONValue::parse("[1]").removing({"a"}), JSONValue::parse("[1]"));
    EXPECT_EQ(doc, JSONValue::parse(R"({"a": 1, "b": {"c": 2, "d": 3}, "a": 4})"));
}

// Repeated keys at each level of the path: the edit reaches every member
// with the key, and keeps everything else the document held.
TEST(JSONValueEdit, RepeatedKeysAtEachLevel) {
    struct Case {
        std::string document;
        JSONValue::Path path;
        std::optional<std::string> value; // absent: a removal
        std::string expected;
    };
    // The two edits differ at a member that is not an object. With "a": 1 beside "a": {"b": 2},
    // setting a, b turns the 1 into {"b": 9}, while removing leaves it alone. Setting also adds
    // the rest of the path to a duplicate that lacks it, as with the member holding "d". Removing
    // leaves an emptied object in place as {} and does not drop its parent.
    const std::vector<Case> cases = {
        {R"({"a": {"b": 1}, "x": 0, "a": {"b": 2, "c": 3}})",
         {"a", "b"},
         "9",
         R"({"a": {"b": 9}, "x": 0, "a": {"b": 9, "c": 3}})"},
        {R"({"a": {"b": 1, "b": 2}})", {"a", "b"}, "9", R"({"a": {"b": 9, "b": 9}})"},
        {R"({"a": {"b": {"c": 1, "c": 2}}, "a": {"d": 4}})",
         {"a", "b", "c"},
         "9",
         R"({"a": {"b": {"c": 9, "c": 9}}, "a": {"d": 4, "b": {"c": 9}}})"},
        {R"({"a": {"b": 1}, "x": 0, "a": {"b": 2, "c": 3}})",
         {"a", "b"},
         std::nullopt,
         R"({"a": {}, "x": 0, "a": {"c": 3}})"},
        {R"({"a": {"b": {"c": 1, "c": 2, "e": 5}}, "a": {"b": {"c": 3}}})",
         {"a", "b", "c"},
         std::nullopt,
         R"({"a": {"b": {"e": 5}}, "a": {"b": {}}})"},
        {R"({"a": 1, "a": {"b": 2}})", {"a", "b"}, std::nullopt, R"({"a": 1, "a": {}})"},
        {R"({"a": 1, "a": {"b": 2}})", {"a", "b"}, "9", R"({"a": {"b": 9}, "a": {"b": 9}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const JSONValue document = JSONValue::parse(c.document);
        const JSONValue edited =
            c.value ? document.setting(c.path, JSONValue::parse(*c.value)) : document.removing(c.path);
        // Comparing the written text checks member order and duplicates, and parsing the expected
        // text first evens out its layout.
        EXPECT_EQ(edited.serialized(), JSONValue::parse(c.expected).serialized());
    }
}

// Values from one parse stay valid after the parse's other handles are gone,
// and handles may be copied and dropped in any order.
TEST(JSONValueDocument, SubValuesOutliveTheirParse) {
    JSONValue inner;
    std::string_view view;
    std::vector<JSONValue> items;
    {
        JSONValue root =
            JSONValue::parse(R"({"a": {"b": "long enough to live on the heap", "n": [1, 2, 3]}})");
        inner = *root.find("a");
        // A view owns nothing; it points at text that must be kept alive by some handle to the
        // same document.
        view = *inner.find("b")->stringPtr();
        for (const JSONValue& item : inner.find("n")->items())
            items.push_back(item);
    }
    // root is gone by now. The text is still there because inner and the three items belong to its
    // document.
    EXPECT_EQ(view, "long enough to live on the heap");
    EXPECT_EQ(inner.find("b")->stringValue(), "long enough to live on the heap");
    // Drops the handle the view was taken through, leaving the items as the holders for the checks
    // that follow.
    inner = JSONValue();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].intValue(), 3);
    // The last handle is moved out before the others are cleared, so the document now hangs on
    // this one number.
    JSONValue moved = std::move(items[0]);
    items.clear();
    EXPECT_EQ(moved.serialized(), "1");
    // Builders copy their parts, which stay usable on their own.
    JSONValue part = JSONValue::parse(R"(["x", {"k": true}])");
    JSONValue built = JSONValue::object({JSONMember{"p", part}, JSONMember{"q", JSONValue::boolean(false)}});
    // Empties the source handle after the build; the object must still write the full array.
    part = JSONValue();
    EXPECT_EQ(built.serialized(),
              "{\n  \"p\": [\n    \"x\",\n    {\n      \"k\": true\n    }\n  ],\n  \"q\": false\n}");
    // Structured bindings over the members give views.
    std::vector<std::string> keys;
    // The key is copied into a string because the binding gives a view.
    for (auto [key, value] : built.members())
        keys.emplace_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(JSONValue::boolean(true) == JSONValue::boolean(false), false);
}

TEST(JSONReusingParser, EachParseReplacesThePreviousValue) {
    JSONReusingParser parser;
    // A reference to the parser's own value, so its content is to be read before the next parse.
    const JSONValue& first = parser.parse(R"({"iid": 1, "title": "first line"})");
    EXPECT_EQ(first.find("title")->stringPtr(), "first line");
    // A handle copied out keeps its own document through later parses.
    const JSONValue kept = first;
    const std::string_view keptTitle = *kept.find("title")->stringPtr();
    // Repeated so that later rounds can reuse the room of a parse whose value nobody else holds.
    for (int i = 0; i < 3; ++i) {
        const JSONValue& value = parser.parse(R"({"iid": 2, "title": "second", "list": [1, 2, 3]})");
        EXPECT_EQ(value.find("iid")->intValue(), 2);
        EXPECT_EQ(value.find("title")->stringPtr(), "second");
        EXPECT_EQ(value.find("list")->items().size(), 3u);
    }
    EXPECT_EQ(keptTitle, "first line");
    EXPECT_EQ(kept.find("iid")->intValue(), 1);
    // Longer texts than the block holds, roots without a document, errors.
    const std::string longText = "[\"" + std::string(10000, 'a') + "\"]";
    // A text of 10004 bytes, far beyond the short ones before it.
    EXPECT_EQ(parser.parse(longText).items()[0].stringPtr()->size(), 10000u);
    EXPECT_TRUE(parser.parse("true").boolValue().value_or(false));
    EXPECT_EQ(parser.parse("\"x\"").stringPtr(), "x");
    try {
        parser.parse("{\"a\" 1}");
        ADD_FAILURE() << "no error";
    } catch (const JSONParseError& error) {
        EXPECT_STREQ(error.what(), "expected ':' at offset 5");
    }
    // The parser must still work after the failed parse, with no trace of the broken text.
    EXPECT_EQ(parser.parse("[1, {\"b\": null}]").serialized(), JSONValue::parse("[1, {\"b\": null}]").serialized());
}

TEST(JSONValueWrite, PrettyTextByteForByte) {
    struct Case {
        std::string input;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"{}", "{}"},
        {"[]", "[]"},
        {R"({"a":[1]})", "{\n  \"a\": [\n    1\n  ]\n}"},
        {R"({"a":{},"b":[],"c":[{}]})", "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": [\n    {}\n  ]\n}"},
        {R"({"a":1,"a":2})", "{\n  \"a\": 1,\n  \"a\": 2\n}"},
        {R"([true,false,null,"x",1.50])", "[\n  true,\n  false,\n  null,\n  \"x\",\n  1.50\n]"},
        {R"("\u001f")", R"("\u001f")"},
        {R"("\u001B")", R"("\u001b")"},
        {R"("a/b")", R"("a/b")"},
        {R"("\"\\\b\f\n\r\t")", R"("\"\\\b\f\n\r\t")"},
        {R"("\u0000\u007f")", "\"\\u0000\x7F\""},
        {R"("\u00e9\ud83d\ude00")", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {R"({"k\n":"v"})", "{\n  \"k\\n\": \"v\"\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(JSONValue::parse(c.input).serialized(), c.written);
    }
    std::string out = "x: ";
    // The level applies to the lines after the first: members at level 1 + 1 get four spaces, the
    // closing brace two, and the opening brace follows "x: " directly. The text is appended, not
    // assigned.
    JSONValue::parse(R"({"a":[1]})").writeInto(out, 1);
    EXPECT_EQ(out, "x: {\n    \"a\": [\n      1\n    ]\n  }");
    out.clear();
    // An empty object has no inner lines, so the level does not show.
    JSONValue::object().writeInto(out, 3);
    EXPECT_EQ(out, "{}");
    // A text that was never valid UTF-8 is written repaired.
    EXPECT_EQ(JSONValue::string("a\xFF").serialized(), "\"a\xEF\xBF\xBD\"");
}

TEST(JSONValueWrite, ReadAndWrittenBackIsStable) {
    // The key is given as an escape and the same character as raw bytes in the value. Writing
    // makes both raw, so the first output differs from this text; what must hold is that the
    // second output equals the first.
    const std::string text = "{\n  \"z\": 1.50,\n  \"a\": [\n    -0,\n    1E3,\n    {\n      \"\\u00e9\": "
                             "\"\xC3\xA9\"\n    }\n  ],\n"
                             "  \"z\": null\n}";
    JSONValue value = JSONValue::parse(text);
    std::string written = value.serialized();
    EXPECT_EQ(JSONValue::parse(written), value);
    EXPECT_EQ(JSONValue::parse(written).serialized(), written);
}

TEST(JSONValueLines, SkipsEmptyAndUnreadableLines) {
    struct Case {
        std::string text;
        std::vector<std::string> firstMembers;
    };
    // Expects each value to be an object with at least one member, because front() on an empty
    // list would be undefined. The keys are copied out of their views.
    auto firstKeys = [](const std::vector<JSONValue>& values) {
        std::vector<std::string> keys;
        for (const JSONValue& v : values)
            keys.emplace_back(v.members()->front().key);
        return keys;
    };
    // A line is read as a whole or skipped: the torn {"b": does not swallow the next line, and two
    // objects on one line are refused as trailing text. A carriage return before the line feed
    // counts as a blank, and a last line needs no line feed.
    const std::vector<Case> cases = {
        {"{\"a\":1}\n{\"b\":\n{\"c\":3}\n", {"a", "c"}},
        {"{\"a\":1}\r\n{\"b\":2}\r\n", {"a", "b"}},
        {"\n\n", {}},
        {"", {}},
        {"  \n{\"a\":1}", {"a"}},
        {"\n{\"a\":1}\n\n{\"b\":2}", {"a", "b"}},
        {"{\"a\":1}{\"b\":2}\n{\"c\":3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.text));
        EXPECT_EQ(firstKeys(JSONValue::parseLines(c.text)), c.firstMembers);
    }
}

TEST(JSONValueEquality, ComparesKindOrderAndLiterals) {
    // Objects with the same members in another order are different values, while blanks between
    // tokens do not count.
    EXPECT_NE(JSONValue::parse(R"({"a":1,"b":2})"), JSONValue::parse(R"({"b":2,"a":1})"));
    EXPECT_EQ(JSONValue::parse(R"({"a":1,"b":2})"), JSONValue::parse(R"({ "a" : 1 , "b" : 2 })"));
    // Numbers are compared by their literal, so these differ although intValue gives 1 for both.
    EXPECT_NE(JSONValue::parse("1"), JSONValue::parse("1.0"));
    EXPECT_NE(JSONValue::parse("1"), JSONValue::parse(R"("1")"));
    EXPECT_NE(JSONValue::parse("[1,2]"), JSONValue::parse("[1]"));
    EXPECT_EQ(JSONValue::parse("null"), JSONValue());
    EXPECT_NE(JSONValue::parse("false"), JSONValue::null());
    EXPECT_EQ(JSONValue::parse("true"), JSONValue::boolean(true));
    EXPECT_NE(JSONValue::parse("{}"), JSONValue::parse("[]"));
    // A number built from an integer equals a parsed one when the literals match.
    EXPECT_EQ((JSONMember{"a", JSONValue::fromInt(1)}), (JSONMember{"a", JSONValue::parse("1")}));
    EXPECT_NE((JSONMember{"a", JSONValue::fromInt(1)}), (JSONMember{"b", JSONValue::parse("1")}));
}

TEST(JSONValueAccess, TextsReadLikePointers) {
    const JSONValue doc = JSONValue::parse(R"({"s": "x", "n": 1.50})");
    // The returned text must compare with nullptr and nullopt when absent and directly with a
    // string when present, so callers can treat it as a pointer or as an optional.
    EXPECT_TRUE(doc.find("n")->stringPtr() == nullptr);
    EXPECT_FALSE(doc.find("s")->stringPtr() == nullptr);
    EXPECT_TRUE(doc.find("s")->stringPtr() != nullptr);
    EXPECT_EQ(doc.find("s")->stringPtr(), "x");
    EXPECT_EQ(doc.find("n")->numberText(), "1.50");
    EXPECT_EQ(doc.find("s")->numberText(), std::nullopt);
}
