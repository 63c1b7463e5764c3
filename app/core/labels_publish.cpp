#include "core/labels_publish.h"

#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/numbers.h"
#include "core/text.h"

namespace tessaline::Labels {

namespace {

// GitHub and Bitbucket name a pull request, masculine ("je zavřený").
bool isMasculine(const std::optional<std::string>& forge) {
    return forge && (*forge == "github" || *forge == "bitbucket");
}

std::string adjective(const std::optional<std::string>& forge, std::string_view stem) {
    return std::string(stem) + (isMasculine(forge) ? "ý" : "é");
}

} // namespace

std::string publishButton(const std::optional<std::string>& forge) {
    return "Odeslat " + toForge(forge);
}

std::string publishHelp(const std::optional<std::string>& forge) {
    return "Pošle archivovaný komentář tohoto shadow review " + toForge(forge) +
           ", bez nového review a bez nákladů (model se nevolá).";
}

std::string publishApproveText(const PublishApprove& approve) {
    using Why = PublishApprove::Why;
    if (std::holds_alternative<PublishApprove::Approve>(approve.value)) return "ano";
    if (std::holds_alternative<PublishApprove::ByBotRules>(approve.value))
        return "podle pravidel bota (doporučení Approve, approve zapnutý v nastavení, neodložený na člověka)";
    switch (*approve.withheldWhy()) {
    case Why::hold:
        return "ne (doporučení je Hold)";
    case Why::noApproveRecommended:
        return "ne (review approve nedoporučuje)";
    case Why::leftToHuman:
        return "ne (approve je odložený na člověka)";
    case Why::switchedOff:
        return "ne (approve je v nastavení bota vypnutý)";
    case Why::ownMergeRequest:
        return "ne (autorem je účet bota, vlastní práci bot neschvaluje)";
    }
    return "";
}

PublishRefusalText publishRefusal(const PublishOutcome::Refused& refusal,
                                  const std::optional<std::string>& forge) {
    const std::string request = requestWord(forge);
    const std::optional<PublishReason> reason = fromRaw<PublishReason>(refusal.reason);
    // A reason the bot has and we do not know, in its own words.
    const auto unknown = [&]() -> PublishRefusalText {
        if (showsNothing(refusal.reason)) return {"Bot odeslání odmítl.", refusal.message};
        return {"Bot odeslání odmítl (důvod „" + refusal.reason + "“).", refusal.message};
    };
    if (!reason) return unknown();
    switch (*reason) {
    case PublishReason::inProgress:
        return {"Na " + request + " právě běží review nebo jiné odesílání; počkej, až skončí.", std::nullopt};
    case PublishReason::closed:
        return {request + " je " + adjective(forge, "zavřen") + ", nic se neodeslalo.", std::nullopt};
    case PublishReason::merged:
        return {request + " je už " + adjective(forge, "sloučen") + ", nic se neodeslalo.", std::nullopt};
    case PublishReason::noShadowReview:
        return {"Bot nemá archivované shadow review tohoto " + request + ", které by šlo odeslat.",
                std::nullopt};
    case PublishReason::headMoved: {
        std::string movedTo;
        const std::string head = refusal.headSha ? prefixCharacters(*refusal.headSha, 9) : std::string();
        if (!showsNothing(head)) movedTo = " (" + request + " je teď na " + head + ")";
        return {"Head se od shadow review posunul" + movedTo + "; starý komentář se neodesílá, zrecenzuj " +
                    request + " znovu.",
                std::nullopt};
    }
    case PublishReason::alreadyPosted:
        return {"Komentář k této hlavě už v " + request + " je, odeslat ho znovu nejde.", std::nullopt};
    case PublishReason::selfApproved:
        return {request + " už schválil účet bota, komentář se neodesílá.", std::nullopt};
    case PublishReason::supersededApprovals:
        return {request + " už schválili dva kolegové, komentář se neodesílá.", std::nullopt};
    case PublishReason::supersededReviews:
        return {request + " už zrecenzovali dva kolegové, komentář se neodesílá.", std::nullopt};
    case PublishReason::publishFailed:
        return {
            "Komentář se nepodařilo odeslat a nic se nezapsalo. Když šlo jen o výpadek forge, zkus to znovu "
            "později.",
            refusal.message};
    }
    return unknown();
}

std::optional<std::string> approveErrorDetail(const PublishOutcome::ApproveError& error) {
    std::vector<std::string> parts;
    if (error.status) parts.push_back("HTTP " + formatInteger(*error.status));
    if (error.message) parts.push_back(*error.message);
    if (parts.empty()) return std::nullopt;
    return joinedTexts(parts, " · ");
}

} // namespace tessaline::Labels
