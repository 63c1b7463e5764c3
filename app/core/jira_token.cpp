/*
 * Builds the bot's command line for storing a Jira token and turns its JSON answer into a Czech
 * message. The parser reads the answer into a result, from which the message is chosen by what was
 * stored and verified. The message quotes the bot's texts as they stand, so masking has to come
 * before it.
 */
#include "core/jira_token.h"

#include "core/json_members.h"
#include "core/labels.h"
#include "core/text.h"
#include "core/token_mask.h"

namespace tessaline {

namespace {

// Adds a full stop unless the text already ends a sentence.
std::string sentence(std::string text) {
    // Compared as whole strings because "…" takes several bytes in UTF-8.
    for (std::string_view end : {".", "!", "?", "…"}) {
        if (text.ends_with(end)) return text;
    }
    return text + ".";
}

} // namespace

std::vector<std::string> JiraTokenRequest::arguments() const {
    return {"tickets",   "token", "--site",        site,    "--user", user,
            "--project", project, "--token-stdin", "--json"};
}

JiraTokenResult JiraTokenResult::parse(std::string_view text) {
    JSONValue root = JSONValue::parse(text);
    const JSONValue* ok = root.find("ok");
    std::optional<bool> stored = ok ? ok->boolValue() : std::nullopt;
    if (!stored) throw JSONParseError("tickets token answer without ok", 0);
    JiraTokenResult result;
    result.ok = *stored;
    result.file = stringMember(root, "file");
    const JSONValue* verified = root.find("verified");
    // Missing or non-boolean counts as unverified, unlike "ok", which is required.
    result.verified = (verified ? verified->boolValue() : std::nullopt).value_or(false);
    result.via = stringMember(root, "via");
    result.projectName = stringMember(root, "projectName");
    result.problem = nonBlank(stringMember(root, "problem"));
    return result;
}

std::string JiraTokenResult::message() const {
    // Verification counts only for a stored token: ok false with verified true reaches the last
    // return.
    if (ok && verified) {
        if (std::optional<std::string> name = nonBlank(projectName)) {
            return "Token je ověřený a uložený (projekt " + *name + ").";
        }
        return "Token je ověřený a uložený.";
    }
    if (ok) {
        if (problem) return sentence(Labels::leadIn("Token je uložený, ale bot ho neověřil", *problem));
        return "Token je uložený, ale bot ho neověřil.";
    }
    // A problem "Neplatný token" gives "Neplatný token. Vložte token znovu."
    return sentence(problem ? *problem : std::string("Bot token neuložil.")) + " Vložte token znovu.";
}

JiraTokenResult JiraTokenResult::maskingToken(std::string_view token) const {
    auto masked = [&](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        // Qualified, since the member of the same name hides the free function here.
        return tessaline::maskingToken(*text, token);
    };
    JiraTokenResult copy = *this;
    copy.file = masked(file);
    copy.via = masked(via);
    copy.projectName = masked(projectName);
    copy.problem = masked(problem);
    return copy;
}

} // namespace tessaline
