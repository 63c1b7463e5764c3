// What the merge-request detail window shows, as plain values computed from
// the model's state, `now` and the calendar: which of its four states, the
// header with its buttons, the running-review tile, the review pane and the
// run history. The widgets only draw these values and call model actions.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/detail_window_state.h"
#include "core/manual_review.h"
#include "core/model_catalog.h"
#include "core/project_scope.h"
#include "model/detail/history_plan.h"
#include "model/plan_tone.h"
#include "model/detail/review_plan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class AppModel;

namespace DetailTexts {
inline constexpr std::string_view nothingShown = "Žádné MR není vybrané.";
inline constexpr std::string_view loading = "Načítám MR…";
inline constexpr std::string_view failureTitle = "Detail MR se nepodařilo načíst";
inline constexpr std::string_view retry = "Zkusit znovu";
inline constexpr std::string_view untitled = "Bez titulku";
inline constexpr std::string_view openInBrowser = "Otevřít v prohlížeči";
inline constexpr std::string_view refresh = "Obnovit";
inline constexpr std::string_view refreshing = "Obnovuji…";
inline constexpr std::string_view reviewAgain = "Zrecenzovat znovu";
inline constexpr std::string_view reviewAgainHelp =
    "Spustí `review <iid>` na pozadí (shadow nebo live podle režimu projektu)";
inline constexpr std::string_view openArchive = "Otevřít archiv";
inline constexpr std::string_view archiveHelp = "Otevře archivní složku zobrazeného běhu";
inline constexpr std::string_view archiveMissingHelp = "Archiv zobrazeného běhu na disku není";
inline constexpr std::string_view reviewingNow = "Právě recenzuje";
} // namespace DetailTexts

// Everything the window's decisions read, taken from the model at once.
struct DetailInputs {
    std::optional<MergeRequestDetailState> detail;
    std::vector<BotState::InProgressJob> jobs; // the bot's jobs with the app's own reviews
    ProjectScope scope;
    bool publishing = false; // a publish of the shown merge request runs
    std::optional<ManualStart::Blocker> blocker;
    std::vector<std::optional<ModelCatalog>> catalogs;
    Date now{};
    Calendar calendar = Calendar("UTC");

    static DetailInputs of(const AppModel& model);
};

enum class DetailStateKind { nothing, loading, failure, content };

DetailStateKind detailStateKind(const std::optional<MergeRequestDetailState>& detail);

struct DetailHeaderPlan {
    std::string number;       // "!42" or "#42"
    std::string title;        // the title, or "Bez titulku"
    std::optional<ChipPlan> stateChip;
    std::string stateHelp;
    std::string authorLine;   // author and project joined by " · "
    std::string forge;
    std::string openHelp;
    bool refreshing = false;
    std::string refreshTitle; // "Obnovit" or "Obnovuji…"
    bool refreshEnabled = true;
    std::string refreshHelp;
    bool reviewPrimary = true;
    bool reviewEnabled = true;
    std::string reviewHelp;
    bool archiveEnabled = false;
    std::string archiveHelp;
    std::optional<RunRecord> archiveRecord; // the run whose archive the button reveals
    std::optional<std::string> blockerNote;
    std::optional<std::string> refreshFailure;
    std::optional<std::string> reloadFailure;

    bool operator==(const DetailHeaderPlan&) const = default;
};

// The running-review tile.
struct ProgressPlan {
    std::string title = std::string(DetailTexts::reviewingNow);
    std::string stageLine;
    bool manual = false;
    std::optional<std::string> since;

    bool operator==(const ProgressPlan&) const = default;
};

struct ContentPlan {
    DetailHeaderPlan header;
    std::optional<ProgressPlan> progress;
    PanePlan pane;
    HistoryPlan history;

    bool operator==(const ContentPlan&) const = default;
};

struct DetailPlan {
    DetailStateKind kind = DetailStateKind::nothing;
    std::string failureMessage;
    std::optional<ContentPlan> content;

    bool operator==(const DetailPlan&) const = default;
};

DetailPlan planDetail(const DetailInputs& inputs);

// The parts, each on its own (the window plans them all through planDetail).
DetailHeaderPlan planHeader(const DetailInputs& inputs, const MergeRequestDetail& data,
                      const MergeRequestRun* archiveRun, bool reviewPrimary);
ProgressPlan planProgress(const BotState::InProgressJob& job, const DetailInputs& inputs);

} // namespace tessaline
