/*
 * Feeds the same bytes to two parsers in turn, the general property list reader and then the job
 * reader, and checks what each one accepts. Input that a parser refuses is a normal outcome as
 * long as the exception carries a message. A broken property leaves as PropertyViolation through
 * require, past both catch blocks. Nothing is kept between calls, so a failing input replays
 * alone.
 */
#include "launchctl_targets.h"

#include "fuzz_targets.h"

#include "core/property_list.h"
#include "core/text.h"
#include "launchctl/job_plist.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaline::Fuzz {

namespace {

void require(bool holds, const char* what) {
    if (!holds) throw PropertyViolation{what};
}

bool sane(const std::string& text) {
    return text.find('\0') == std::string::npos && isValidUTF8(text);
}

// Every text of a value is valid UTF-8 without NUL, and the tree keeps
// within the reader's bounds.
std::size_t checkedValues(const PropertyList::Value& value, std::size_t depth) {
    // The root is at depth 0, so depth maxDepth itself still passes; checking before the loops
    // stops the recursion one level past the bound.
    require(depth <= PropertyList::maxDepth, "a value lies within the nesting bound");
    std::size_t values = 1;
    if (value.kind == PropertyList::Value::Kind::text)
        require(sane(value.text), "a text is valid UTF-8 without NUL");
    for (const PropertyList::Member& member : value.members) {
        require(sane(member.key), "a key is valid UTF-8 without NUL");
        // Lookup by key yields one address, so if two members shared a key, at least one of them
        // would fail this comparison.
        require(value.member(member.key) == &member.value, "keys are unique");
        // The extra 1 counts the key: a dictionary with two text members gives 1 + 2 * (1 + 1) =
        // 5.
        values += 1 + checkedValues(member.value, depth + 1);
    }
    for (const PropertyList::Value& item : value.items)
        values += checkedValues(item, depth + 1);
    return values;
}

} // namespace

void launchctlJobPlist(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const PropertyList::Value root = PropertyList::parse(bytes);
        require(checkedValues(root, 0) <= PropertyList::maxValues, "a tree keeps within the value bound");
    } catch (const PropertyList::Error& error) {
        require(*error.what() != '\0', "a refusal says why");
    }
    // Runs even when the first parser refused the bytes. An exception outside std::runtime_error,
    // such as std::out_of_range, escapes and so counts as a failure.
    try {
        const launchd::JobPlist job = launchd::JobPlist::parse(bytes);
        require(launchd::isJobLabel(job.label), "a job's label is a safe label");
        require(!job.programArguments.empty() && !job.programArguments.front().empty(),
                "a job has a program");
        require(job.programArguments.size() <= launchd::JobPlist::maxEntries,
                "a job's arguments are bounded");
        for (const std::string& argument : job.programArguments)
            require(sane(argument), "an argument is valid UTF-8 without NUL");
        for (const auto& [name, value] : job.environment) {
            require(!name.empty() && name.find('=') == std::string::npos, "a variable has a name without =");
            require(sane(name) && sane(value), "a variable is valid UTF-8 without NUL");
        }
        // An absent path passes; one that is present must not be empty.
        for (const auto* path : {&job.workingDirectory, &job.standardOutPath, &job.standardErrorPath})
            require(!*path || (!(*path)->empty() && sane(**path)), "a path is a text");
        require(job.startInterval >= 0 && job.startInterval <= 1'000'000'000, "the interval is bounded");
    } catch (const std::runtime_error& error) {
        require(*error.what() != '\0', "a refusal says why");
    }
}

} // namespace tessaline::Fuzz
