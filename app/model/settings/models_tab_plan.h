// The decisions of the Models tab: which provider's sections are shown (the
// tab's own choice until the draft's provider changes), what the tab asks
// the model to refresh, the hint lines around the provider choice and on
// top of each provider's sections, the cap rows of the second pass, the
// titles of the time-out rows, and how the re-review model and the pass-2
// caps are written into the settings.
#pragma once

#include "core/bot_settings.h"
#include "core/cap_costs.h"
#include "core/model_catalog.h"
#include "core/model_choices.h"
#include "core/run_record.h"
#include "core/status_report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

namespace ModelsTabTexts {

inline constexpr std::string_view providerCard = "Provider recenzí";
inline constexpr std::string_view defaultProvider = "Výchozí provider";
inline constexpr std::string_view editedProvider = "Upravit modely";
inline constexpr std::string_view providerHint = "CLI, na kterém běží oba průchody review. Projekt může mít "
                                                 "vlastního providera (záložka Projekty); modely a "
                                                 "stropy každého providera se nastavují zvlášť.";
inline constexpr std::string_view claudeHint =
    "Zkratka (Sonnet, Opus…) se sama posune na nejnovější model, konkrétní verze zůstane, dokud ji nezměníš. "
    "Seznam "
    "modelů a úrovní effortu dodává Claude Code, appka si ho jen pamatuje.";
inline constexpr std::string_view codexHint = "Seznam modelů a úrovní effortu dodává Codex (`model/list`), "
                                              "appka si ho jen pamatuje. „Vždy nejnovější“ (Sol, "
                                              "Astra…) bot před každým průchodem převede na nejnovější model "
                                              "té řady. Model, který effort neumí, ho nemusí "
                                              "přijmout.";
inline constexpr std::string_view pass1Card = "Průchod 1: hledání nálezů";
inline constexpr std::string_view pass2Card = "Průchod 2: ověření a komentář";
inline constexpr std::string_view capsCard = "Stropy a timeouty";
inline constexpr std::string_view toolsCard = "Nástroje druhého průchodu";
inline constexpr std::string_view codexPass1Card = "Codex · průchod 1: hledání nálezů";
inline constexpr std::string_view codexPass2Card = "Codex · průchod 2: ověření a komentář";
inline constexpr std::string_view model = "Model";
inline constexpr std::string_view modelOnP2 = "Model při vážném nálezu (P2)";
inline constexpr std::string_view reReviewModel = "Model pro re-review";
inline constexpr std::string_view pass1Cap = "Strop průchodu (odhad podle ceníku API)";
inline constexpr std::string_view allowDocker = "Povolit Docker (sondy v kontejnerech)";
inline constexpr std::string_view allowAgentTool = "Povolit Agent tool (podagenti)";
inline constexpr std::string_view claudeCaps[] = {
    "Strop je odhad ceny jednoho průchodu podle ceníku API, který si Claude CLI počítá i na předplatném. "
    "Když ho "
    "průchod překročí, CLI ho ukončí; bot běh zapíše jako neúspěšný, komentář nepostne a v příštím ticku "
    "začne MR "
    "znovu. Nic se neúčtuje: strop je pojistka proti utrženému běhu vedle limitu tahů a timeoutů, skutečný "
    "limit "
    "předplatného jsou okna 5 h a 7 dní na záložce Bot.",
    "Druhý průchod jede na výchozím modelu, na model pro P2 přepne při vážném nálezu nebo velkém diffu a "
    "delta "
    "re-review jede na modelu pro re-review (u velké změny, nebo když žádný nevybereš, na modelu pro P2); "
    "strop se "
    "hledá podle modelu nastaveného pro průchod, nejdřív pod jeho přesným názvem, pak pod rodinou (Sonnet, "
    "Opus…). "
    "Nová rodina dostane nejvyšší strop, který už máš. Řádek pod každým stropem se počítá z runs.jsonl a "
    "plní se s "
    "dalšími běhy.",
    "Timeouty: měkký pošle průchodu přerušení, tvrdý ho ukončí.",
};
inline constexpr std::string_view codexCaps[] = {
    "Codex nemá strop ceny ani počet tahů: průchod hlídají jen timeouty (měkký pošle přerušení, tvrdý "
    "ukončí) a okna "
    "předplatného, jejichž stropy jsou na záložce Bot a v menu.",
    "Webové vyhledávání (`codex.pass1.webSearch`, `codex.pass2.webSearch`) a povolené domény druhého "
    "průchodu "
    "(`codex.pass2.networkDomains`) se mění přímo v config.json; appka je nechá, jak jsou.",
};

} // namespace ModelsTabTexts

// The tab's own provider choice: which provider's sections the user chose
// to edit. It gives way whenever the draft's provider changes, whatever
// changed it (the default-provider picker, a reload).
class ModelsTabEditing {
public:
    explicit ModelsTabEditing(Provider draftProvider) : draftProvider_(draftProvider) {}
    std::optional<Provider> editing() const { return editing_; }
    // The provider whose sections are shown.
    Provider shown() const { return editing_.value_or(draftProvider_); }
    // "Upravit modely": the user's choice, the default provider included.
    void choose(Provider provider) { editing_ = provider; }
    // The draft as it is now; clears the choice when its provider changed.
    // True when the shown provider changed.
    bool follow(Provider draftProvider);

private:
    Provider draftProvider_;
    std::optional<Provider> editing_;
};

// What the tab asks the model to refresh when it comes on screen and when
// the shown provider changes: the shown provider's catalog, and the provider
// status while Codex is shown or is the draft's provider.
struct ModelsTabRefresh {
    Provider catalog = Provider::claude;
    bool providerStatus = false;
    bool operator==(const ModelsTabRefresh&) const = default;
    static ModelsTabRefresh make(Provider shown, Provider draftProvider);
};

struct ModelsTabPlan {
    // One cost cap of the second pass.
    struct Cap {
        std::string key;
        std::string title; // "Strop průchodu s modelem Opus"
        double value = 0;
        std::optional<PassCosts> costs;
        bool operator==(const Cap&) const = default;
    };

    Provider shown = Provider::claude;
    std::vector<ChoiceNote> providerHints; // under "Výchozí provider"
    std::vector<ChoiceNote> pageHints;     // on top of the shown provider's sections
    std::optional<PassCosts> pass1Costs;
    std::vector<Cap> pass2Caps; // in the order of BotSettings::pass2CapKeys

    bool operator==(const ModelsTabPlan&) const = default;

    // `catalog` and `catalogError` are the shown provider's; `report` is
    // the model's status report, if any.
    static ModelsTabPlan make(const BotSettings& settings, Provider shown, const ModelCatalog* catalog,
                              const std::optional<std::string>& catalogError,
                              const std::optional<std::string>& codexWarning, const StatusReport* report,
                              const std::vector<RunRecord>& runs);
};

// "<prefix><whole minutes> min", the fraction dropped. A value without a
// whole-number form (not finite, or beyond a 64-bit integer) is shown as
// written by the number formatter ("∞", "NaN", "100 000 000 000 000 000 000").
std::string timeoutTitle(std::string_view prefix, double minutes);
inline constexpr std::string_view softTimeoutPrefix = "Měkký timeout: ";
inline constexpr std::string_view hardTimeoutPrefix = "Tvrdý timeout: ";

// The re-review model as its field shows it ("" when absent), and as the
// field writes it: trimmed, absent when nothing is left.
std::string reReviewModel(const BotSettings& settings);
void setReReviewModel(BotSettings& settings, std::string_view text);
// A pass-2 cap is written under its budget key, added when missing.
void setPass2Cap(BotSettings& settings, const std::string& key, double usd);

} // namespace tessaline
