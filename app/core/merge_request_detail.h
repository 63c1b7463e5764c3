// The bot's answer to `mr <iid> --json [--project <path>] [--refresh]`: the
// merge request's header, the review running for it now, and its runs with
// their archived reviews.
#pragma once

#include "core/date.h"
#include "core/json_value.h"
#include "core/project_identity.h"
#include "core/raw_value.h"
#include "core/review_document.h"
#include "core/run_record.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct PublishApprove;
struct ReviewPane;

enum class MergeRequestState { opened, merged, closed, locked };

std::string_view rawValue(MergeRequestState state);
template <> std::optional<MergeRequestState> fromRaw<MergeRequestState>(std::string_view raw);

// One run of a merge request: the run record plus what the bot knows about its
// archive and publishing.
struct MergeRequestRun {
    // A later sending of the run's archived comment.
    struct Published {
        std::optional<std::string> by;
        std::optional<Date> at;
        std::string outcome; // "posted", or a failure code
        std::optional<std::int64_t> noteId;
        bool approved = false;
        std::optional<std::string> error;

        // Absent unless the value is an object with a text "outcome".
        static std::optional<Published> from(const JSONValue* json);
        bool operator==(const Published&) const = default;
    };

    std::string id;
    RunRecord record;
    std::optional<std::string> trigger;
    std::optional<std::int64_t> durationMs;
    bool archiveExists = false;
    bool publishable = false;
    std::optional<bool> publishApproves;
    std::optional<Published> published;
    std::optional<ReviewDocument> review;
    std::optional<std::int64_t> noteId;
    std::optional<bool> approved;
    bool wouldApprove = false;
    bool approveWithheld = false;
    bool full = false;
    std::optional<std::string> previousHead;
    std::optional<std::string> mode;
    std::optional<std::string> provider;
    std::optional<std::string> warning;

    // Absent when the object is no readable run record.
    static std::optional<MergeRequestRun> from(const JSONValue& json);

    bool isRebase() const { return record.outcome == "rebased"; }
    // The review's verdict recommendation, else the record's.
    std::optional<std::string> recommendation() const;
    // Seconds: the bot's measured duration, else the record's.
    std::optional<double> duration() const;
    bool hasReview() const { return review.has_value(); }

    // What sending this run's archived review does about the approve
    // (core/publish_offer.h); `ownMergeRequest`: the bot account wrote it.
    PublishApprove publishApprove(bool ownMergeRequest) const;

    bool operator==(const MergeRequestRun&) const = default;
};

struct MergeRequestDetail {
    struct Header {
        std::optional<std::string> project; // absent: the bot's default project
        std::string forge = "gitlab";
        std::string host;
        std::int64_t iid = 0;
        std::optional<std::string> title;  // untrimmed
        std::optional<std::string> author; // untrimmed
        std::optional<MergeRequestState> state;
        std::optional<Date> stateAt;
        std::optional<std::string> webUrl; // trimmed, never blank
        std::optional<std::string> headSha;
        bool refreshed = false; // read from the forge while answering
        std::optional<std::string> refreshError; // trimmed, never blank
        bool own = false;
        bool operator==(const Header&) const = default;
    };

    // The review the bot is running for the merge request.
    struct InProgress {
        std::optional<std::string> headSha;
        std::optional<Date> startedAt;
        std::string trigger = "tick";
        std::optional<std::string> stage;
        std::optional<std::string> model;
        std::optional<Date> stageAt;

        // Absent when the value is missing or not an object.
        static std::optional<InProgress> from(const JSONValue* json);
        bool operator==(const InProgress&) const = default;
    };

    // The reader's error; what() is "Odpověď bota o MR nejde přečíst: <reason>".
    class ParseError : public std::runtime_error {
    public:
        explicit ParseError(std::string reason);
        const std::string& reason() const { return reason_; }
        std::string description() const { return what(); }

    private:
        std::string reason_;
    };

    std::optional<Date> generatedAt;
    Header mr;
    std::optional<InProgress> inProgress;
    std::vector<MergeRequestRun> runs; // newest first, as the bot lists them

    // Throws ParseError when the text is no JSON or has no integral "mr"."iid".
    static MergeRequestDetail parse(std::string_view text);

    // The detail to show when this new answer replaces `previous`: an answer
    // from the bot's own files keeps what an earlier forge refresh of the same
    // merge request learned.
    MergeRequestDetail keepingRefresh(const std::optional<MergeRequestDetail>& previous) const;

    // The running review started, or a run started (else finished), strictly
    // after the date. False for an absent date.
    bool hasActivity(const std::optional<Date>& after) const;

    // The forge's header is older than the bot's latest activity.
    bool refreshIsBehindRuns() const { return mr.refreshed && hasActivity(mr.stateAt); }

    MergeRequestRef ref() const { return MergeRequestRef{mr.project, mr.iid}; }

    // The review the detail window shows, for the run the user picked (its
    // id; absent: the automatic choice), with its notes (core/review_pane.h).
    ReviewPane pane(const std::optional<std::string>& selected, Date now, const Calendar& calendar) const;

    bool operator==(const MergeRequestDetail&) const = default;
};

} // namespace tessaline
