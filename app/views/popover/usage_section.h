// The usage section: per provider its heading with the show/hide toggles and
// its subscription windows, each with a meter, what is left, a note and the
// menu of the bot's cap for that window.
#pragma once

#include "model/popover/usage_plan.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/list_kit.h"
#include "views/popover/popover_section.h"

#include <QAbstractButton>

#include <string>

class QMenu;
class QSettings;

namespace tessaline {

class AppModel;
class ChipMenu;
class MeterBar;
class RowList;

// A plain text button at 11 px in ink3 ("skrýt", "+ Codex").
class UsageToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit UsageToggle(const UsageTogglePlan& plan, QWidget* parent = nullptr);
    const UsageTogglePlan& plan() const { return plan_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UsageTogglePlan plan_;
};

// The menu of one usage cap: "Bez stropu" and the presets. Choosing a value
// other than the current one writes it through the model's settings write.
class CapMenu : public QWidget {
    Q_OBJECT
public:
    enum class Style { chip, caption };
    CapMenu(AppModel& model, Style style, QWidget* parent = nullptr);
    void apply(const CapMenuPlan& plan);
    QMenu* menu() const { return menu_; }
    QString label() const;
    // What choosing the entry at `index` does (also used by tests).
    void choose(int index);

private:
    // Checks the entry of the report's value (none when it is no preset).
    void showChecks();

    AppModel& model_;
    Style style_;
    QAbstractButton* button_ = nullptr;
    QMenu* menu_;
    CapMenuPlan plan_;
    bool shown_ = false;
};

class WindowRow : public QWidget {
    Q_OBJECT
public:
    explicit WindowRow(AppModel& model, QWidget* parent = nullptr);
    void display(const WindowRowPlan& plan);
    MeterBar* meter() const { return meter_; }
    CapMenu* capMenu() const { return cap_; }
    QString percentText() const;
    QString noteText() const;
    TextBlock* titleBlock() const { return title_; }
    // The title's size: 12.5 px, shrunk down to 0.85 of it when the title is
    // wider than its 64 px column (beyond that it is shortened).
    static double titlePixels(const QString& title);

private:
    QWidget* line_;
    TextBlock* title_;
    QHBoxLayout* meterSlot_;
    MeterBar* meter_ = nullptr;
    TextBlock* leftWord_;
    TextBlock* percent_;
    CapMenu* cap_;
    QWidget* capPlaceholder_;
    NoteLine* note_;
    WindowRowPlan plan_;
    bool shown_ = false;
};

// One provider: heading, windows or the no-measurement note, stale caption.
class ProviderUsageView : public QWidget {
    Q_OBJECT
public:
    ProviderUsageView(AppModel& model, QSettings& defaults, QWidget* parent = nullptr);
    void display(const ProviderUsagePlan& plan);
    SectionLabel* heading() const { return heading_; }
    const std::vector<UsageToggle*>& toggles() const { return toggles_; }
    const KeyedRows<std::string, WindowRow>& windows() const { return windows_; }

signals:
    void revealedChanged();

private:
    AppModel& model_;
    QSettings& defaults_;
    QVBoxLayout* layout_;
    SectionLabel* heading_ = nullptr;
    QHBoxLayout* trailing_ = nullptr;
    std::vector<UsageToggle*> toggles_;
    NoteLine* noUsage_;
    QVBoxLayout* windowsLayout_;
    RowList* windowsList_ = nullptr;
    KeyedRows<std::string, WindowRow> windows_;
    NoteLine* stale_;
    ProviderUsagePlan plan_;
    bool shown_ = false;
};

class UsageSection : public QWidget, public PopoverSectionView {
    Q_OBJECT
public:
    UsageSection(AppModel& model, QSettings& defaults, QWidget* parent = nullptr);
    void apply(const UsagePlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh();
    const KeyedRows<std::string, ProviderUsageView>& providers() const { return providers_; }

private:
    AppModel& model_;
    QSettings& defaults_;
    QVBoxLayout* layout_;
    KeyedRows<std::string, ProviderUsageView> providers_;
};

} // namespace tessaline
