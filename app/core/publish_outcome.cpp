/*
 * Reads the bot's answer to a publish command and accepts it only when the JSON and the way the
 * command ended agree. The "posted" member picks the branch: true needs exit status 0, false needs
 * a non-zero one. A contradiction throws ParseError instead of trusting either side.
 */
#include "core/publish_outcome.h"

#include "core/json_members.h"
#include "core/text.h"

namespace tessaline {

namespace {

// Indexed by the enumerator's value, so the order must match PublishReason; a new reason needs its
// place here, in the enum and in allPublishReasons.
constexpr std::array<std::string_view, 10> reasonCodes{
    "in-progress",        "closed",         "merged",        "no-shadow-review",
    "head-moved",         "already-posted", "self-approved", "superseded-approvals",
    "superseded-reviews", "publish-failed",
};

} // namespace

std::string_view rawValue(PublishReason reason) {
    return reasonCodes[std::size_t(reason)];
}

template <> std::optional<PublishReason> fromRaw<PublishReason>(std::string_view raw) {
    for (PublishReason reason : allPublishReasons)
        if (rawValue(reason) == raw) return reason;
    return std::nullopt;
}

// The base class is initialised first, so the message copies `reason` before it is moved into
// `reason_`.
PublishOutcome::ParseError::ParseError(std::string reason)
    : std::runtime_error("Odpověď bota o odeslání nejde přečíst: " + reason), reason_(std::move(reason)) {}

PublishOutcome PublishOutcome::parse(std::string_view output, const ProcessEnding& ending) {
    JSONValue answer;
    try {
        answer = JSONValue::parse(output);
    } catch (const JSONParseError& error) {
        throw ParseError("není JSON (" + error.description() + ")");
    }
    const std::optional<bool> posted = boolMember(answer, "posted");
    if (!posted) throw ParseError("chybí, jestli se odeslalo");

    const auto* exited = std::get_if<ProcessEnding::Exited>(&ending.value);
    if (*posted) {
        // A null `exited` means the command ended in some way other than exiting, which
        // contradicts a posted answer too.
        if (!exited || exited->code != 0)
            throw ParseError("odpověď říká odesláno, příkaz ale " + ending.description());
        Posted result;
        result.noteId = intMember(answer, "noteId");
        // A missing "approved" reads as not approved.
        result.approved = boolMember(answer, "approved").value_or(false);
        if (const JSONValue* approveError = answer.find("approveError");
            approveError && approveError->isObject())
            result.approveError =
                ApproveError{intMember(*approveError, "status"), nonBlankMember(*approveError, "message")};
        if (auto head = stringMember(answer, "headSha")) result.headSha = std::move(*head);
        return PublishOutcome{result};
    }

    if (!exited || exited->code == 0)
        throw ParseError("odpověď říká neodesláno, příkaz ale " + ending.description());
    std::optional<std::string> reason = nonBlankMember(answer, "reason");
    if (!reason) throw ParseError("chybí důvod, proč se neodeslalo");
    // The reason is not checked against PublishReason, so a code unknown here still reaches the
    // caller as written.
    return PublishOutcome{
        Refused{std::move(*reason), nonBlankMember(answer, "headSha"), nonBlankMember(answer, "message")}};
}

} // namespace tessaline
