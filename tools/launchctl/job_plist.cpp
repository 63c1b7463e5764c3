/*
 * Turns the bytes of a property list into a checked JobPlist, or throws on the first thing it
 * cannot accept. Reading from a path loads the file under a size limit and hands the bytes to the
 * parser, which works on memory alone and knows no file name. Required keys are checked first,
 * then the optional ones, and an absent optional key leaves the member's default. The result is
 * returned only after the last check, so a caller never sees a half-filled job.
 */
#include "job_plist.h"

#include "core/bot_paths.h"
#include "core/launch_agent_plist.h"
#include "core/property_list.h"
#include "core/safe_file.h"

namespace tessaline::launchd {

namespace {

using PropertyList::Value;

// Being noreturn, it lets the checks below use a pointer right after the test for null.
[[noreturn]] void refuse(const std::string& what) {
    throw std::runtime_error(what);
}

// A path key: absent, or a text that is not empty.
std::optional<std::string> pathOf(const Value& root, const char* key) {
    const Value* value = root.member(key);
    if (value == nullptr) return std::nullopt;
    // Only type and emptiness are checked: a relative path passes through as written.
    if (!value->isText() || value->text.empty()) refuse(std::string(key) + " must be a path");
    return value->text;
}

} // namespace

bool isJobLabel(std::string_view label) {
    return BotPaths::isAgentLabel(label) && label != "." && label != "..";
}

JobPlist JobPlist::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > LaunchAgentPlist::maxSize) refuse("not a property list dictionary");
    // Damaged or hostile lists fail here, with what is wrong and where.
    const Value root = PropertyList::parse(bytes);
    if (root.kind != Value::Kind::dictionary) refuse("not a property list dictionary");

    JobPlist job;
    const Value* label = root.member("Label");
    if (label == nullptr) refuse("no Label");
    if (!label->isText()) refuse("Label must be a text");
    // Tested apart from isJobLabel, which includes this test, so that the next line can fail only
    // for "." and ".." and its message is exact.
    if (!BotPaths::isAgentLabel(label->text)) refuse("Label must be made of A-Z a-z 0-9 . _ -");
    if (!isJobLabel(label->text)) refuse("Label must not be \".\" or \"..\"");
    job.label = label->text;

    const Value* arguments = root.member("ProgramArguments");
    if (arguments == nullptr) refuse("no ProgramArguments");
    if (arguments->kind != Value::Kind::array) refuse("ProgramArguments must be a list of texts");
    if (arguments->items.size() > maxEntries)
        refuse("ProgramArguments holds more than " + std::to_string(maxEntries) + " entries");
    for (const Value& item : arguments->items) {
        if (!item.isText()) refuse("ProgramArguments must be a list of texts");
        job.programArguments.push_back(item.text);
    }
    // An empty list passes the loop above and is caught here. Only the first entry must hold text:
    // "/bin/x" followed by "" is kept, "" followed by "x" is refused.
    if (job.programArguments.empty() || job.programArguments.front().empty()) refuse("no ProgramArguments");

    if (const Value* environment = root.member("EnvironmentVariables")) {
        if (environment->kind != Value::Kind::dictionary)
            refuse("EnvironmentVariables must be a dictionary of texts");
        if (environment->members.size() > maxEntries)
            refuse("EnvironmentVariables holds more than " + std::to_string(maxEntries) + " entries");
        for (const auto& [name, value] : environment->members) {
            if (!value.isText()) refuse("EnvironmentVariables must be a dictionary of texts");
            // In the usual NAME=value form, a name "A=B" with the value "C" would read back as A
            // holding "B=C".
            if (name.empty() || name.find('=') != std::string::npos)
                refuse("EnvironmentVariables names must not be empty or hold \"=\"");
            job.environment.emplace_back(name, value.text);
        }
    }

    job.workingDirectory = pathOf(root, "WorkingDirectory");
    job.standardOutPath = pathOf(root, "StandardOutPath");
    job.standardErrorPath = pathOf(root, "StandardErrorPath");

    if (const Value* interval = root.member("StartInterval")) {
        // Negative integers read back as huge unsigned ones: both are refused.
        if (interval->kind != Value::Kind::integer || interval->integer == 0 ||
            interval->integer > maxStartInterval)
            refuse("StartInterval must be a whole number of seconds from 1 to " +
                   std::to_string(maxStartInterval));
        // The bound above makes this cast lossless.
        job.startInterval = static_cast<long long>(interval->integer);
    }
    if (const Value* runAtLoad = root.member("RunAtLoad")) {
        if (runAtLoad->kind != Value::Kind::boolean) refuse("RunAtLoad must be true or false");
        job.runAtLoad = runAtLoad->boolean;
    }
    return job;
}

JobPlist JobPlist::read(const std::string& path) {
    // Opened without blocking, a regular file only: "load -w" on a pipe or a
    // device fails at once with "<path>: <reason>".
    std::string bytes;
    try {
        bytes = readFile(path, LaunchAgentPlist::maxSize);
    } catch (const FileAccessError& error) {
        // The message already starts with the path, so none is added, unlike for parse errors
        // below.
        throw std::runtime_error(error.what());
    }
    try {
        return parse(bytes);
    } catch (const std::runtime_error& problem) {
        // parse names no file, so "no Label" becomes "<path>: no Label" here.
        throw std::runtime_error(path + ": " + problem.what());
    }
}

} // namespace tessaline::launchd
