// What the model, effort and budget controls of the settings show and store,
// computed without widgets: the model picker's menu, label, field placeholder
// and note; the effort picker's entries, whether it can be used and its note;
// the budget stepper's title, reset button and cost line. The same controls
// edit the global settings and a project's own values; a control inherits
// (an empty value stands for a value from elsewhere) when it is given the
// value or cap that an empty field takes.
#pragma once

#include "core/forge.h"
#include "core/model_catalog.h"
#include "core/model_choices.h"
#include "core/model_override.h"
#include "core/run_record.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The value a stepper press gives, none where the button is disabled: the
// value moves by `step` within the range; a value outside the range (or not
// a number) moves to the range's nearer end, and nothing moves beyond an end.
std::optional<double> steppedValue(double value, double lower, double upper, double step, bool up);

// ---- Model picker ----

// Makes the title of the inherited entry from the inherited model's title
// ("" for a blank inherited value); Labels::inheritedTitle by default.
using InheritedTitle = std::function<std::string(std::string_view)>;

struct ModelPickerPlan {
    enum class ItemKind { inherited, other, latest, version };

    struct Item {
        ItemKind kind = ItemKind::version;
        std::string title;
        std::string value; // what choosing it stores; "" for the inherited entry
        bool checked = false;
        bool operator==(const Item&) const = default;
    };

    // A group of the menu, separated from the one before; the heading is
    // empty for the inherited entry and the current unknown value.
    struct Section {
        std::string heading;
        std::vector<Item> items;
        bool operator==(const Section&) const = default;
    };

    std::vector<Section> sections; // "Vlastní…" (ModelChoices::customTitle) always follows them
    std::string label;             // the menu button's title
    std::string placeholder;       // the custom field's placeholder: the inherited title, else ""
    std::optional<ChoiceNote> note;

    bool operator==(const ModelPickerPlan&) const = default;

    // Every item, top to bottom.
    std::vector<Item> items() const;

    // `value` is the field's text ("" means not set). Inheriting when
    // `inherited` is given. `error` is the catalog's last refresh failure,
    // shown only while there is no catalog.
    static ModelPickerPlan make(const ModelCatalog* catalog, const std::optional<std::string>& error,
                                std::string_view value,
                                const std::optional<std::string>& inherited = std::nullopt,
                                const InheritedTitle& inheritedTitle = {});
};

// The one piece of state the model picker keeps: whether the free-text
// field is shown. Each action returns what the picker stores, if anything.
class ModelPickerState {
public:
    bool typing() const { return typing_; }
    // "Vlastní…": the field appears (and takes the focus).
    void startTyping() { typing_ = true; }
    // Return in the field: it goes; what was typed stays stored.
    void submit() { typing_ = false; }
    // A menu item, the inherited one included: the field goes, the item's
    // value is stored.
    std::string choose(const ModelPickerPlan::Item& item) {
        typing_ = false;
        return item.value;
    }
    // Text typed in the field is stored as it is.
    static std::string typed(std::string_view text) { return std::string(text); }

private:
    bool typing_ = false;
};

// ---- Effort picker ----

struct EffortPickerPlan {
    struct Option {
        std::string title;
        std::string tag; // what choosing it stores; "" for the inherited entry
        bool operator==(const Option&) const = default;
    };

    static constexpr std::string_view title = "Effort";

    std::vector<Option> options;
    std::string selection; // the tag shown as chosen
    bool enabled = true;
    std::optional<ChoiceNote> note;

    bool operator==(const EffortPickerPlan&) const = default;

    // `models` are the model names the effort applies to (one for pass 1,
    // the three pass-2 models for pass 2). Inheriting when `inherited` is given.
    static EffortPickerPlan make(const ModelCatalog* catalog, Provider provider,
                                 const std::vector<std::string>& models, std::string_view selection,
                                 const std::optional<std::string>& inherited = std::nullopt);
};

// ---- Budget stepper ----

struct BudgetStepperPlan {
    static constexpr double lower = 1;
    static constexpr double upper = 100;
    static constexpr double step = 1;

    std::string title;          // "<title>: 6,00 $", in a project with the cap's origin after it
    std::string accessibleName; // the stepper's: the title alone in a project, else the row's title
    bool showsReset = false;    // a project's own cap that can give way to the inherited one
    std::string resetTooltip;   // "Vrátit výchozí strop (8,00 $)"
    std::string footer;         // what past passes under this cap cost
    bool footerWarns = false;   // the cap stopped a pass

    static constexpr std::string_view resetName = "Vrátit výchozí strop";

    bool operator==(const BudgetStepperPlan&) const = default;

    // A global cap: `value` in USD.
    static BudgetStepperPlan make(std::string_view title, double value,
                                  const std::optional<PassCosts>& costs);
    // A project's cap as its editor shows it.
    static BudgetStepperPlan make(std::string_view title, const ModelOverride::ShownCap& cap,
                                  const std::optional<PassCosts>& costs);

    // The amount a press of "+" or "−" stores; none where it cannot move.
    static std::optional<double> next(double value, bool up) {
        return steppedValue(value, lower, upper, step, up);
    }
};

} // namespace tessaline
