// The Projekty tab: every project the bot's projects report knows, grouped by
// forge account, each with a switch that watches it; a watched project's
// settings (account, target branches, ticket source, models) open under its
// row. Nothing is written until "Uložit".
//
// The tab owns the projects draft. It loads it each time its window comes on
// screen and hands the draft the accounts of config.json when the model's
// accounts change.
//
// Rows are kept by project key: a reload, a search or a new report updates
// the rows in place, so focus and typed text survive.
//
// A watched project's settings end in two slots filled by the factories set
// with setTicketsEditorFactory() and setModelsSectionFactory(): the ticket
// source editor goes into ProjectRowView::ticketsSlot(), the per-project
// models section into ProjectRowView::modelsSlot(). Each factory is called
// once when the settings open and the widget it returns lives until they
// close; it reads and writes the draft itself.
#pragma once

#include "core/project_listing.h"
#include "model/settings/projects_draft.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class CardsPage;
class Hint;
class Hints;
class PathText;
class SaveRow;
class SettingsCard;
class SwitchToggle;
class TextBlock;
class ThemeButton;
class ThemeTextField;
class Tile;

// Builds the widget of one slot for a watched project.
using ProjectPartFactory = std::function<QWidget*(ProjectsDraft& draft, const std::string& key, QWidget* parent)>;

// "Účet projektu": the account a project seen by several accounts is read with.
class AccountPicker : public QWidget {
    Q_OBJECT
public:
    AccountPicker(ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);
    // The ids offered, in order.
    void setOptions(const std::vector<std::string>& options);
    void sync();
    QComboBox* menu() const { return menu_; }

private:
    ProjectsDraft& draft_;
    std::string key_;
    std::vector<std::string> options_;
    std::vector<QString> titles_;
    QComboBox* menu_;
};

// "Cílové větve": the field keeps its own text; the draft follows every
// keystroke, and only a change from elsewhere replaces the text.
class BranchesEditor : public QWidget {
    Q_OBJECT
public:
    BranchesEditor(ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);
    void sync();
    ThemeTextField* field() const { return field_; }
    QString hintText() const;

private:
    ProjectsDraft& draft_;
    std::string key_;
    ThemeTextField* field_;
    Hint* hint_;
    std::optional<std::vector<std::string>> shownBranches_;
};

// One project: its name, path, activity and watch switch; its settings while
// watched.
class ProjectRowView : public QWidget {
    Q_OBJECT
public:
    // Shows nothing of the row until the first sync(), so that the slot
    // factories can be set before a watched project's settings open.
    ProjectRowView(ProjectsDraft& draft, const ProjectListing::Row& row, QWidget* parent = nullptr);
    // A new value of the row; shown by the next sync().
    void setRow(const ProjectListing::Row& row);
    const ProjectListing::Row& row() const { return row_; }
    void setFactories(const ProjectPartFactory* tickets, const ProjectPartFactory* models);
    void sync();

    SwitchToggle* watchSwitch() const { return watch_; }
    TextBlock* nameBlock() const { return name_; }
    // Present while the project is watched.
    QWidget* settings() const { return settings_; }
    AccountPicker* accountPicker() const { return picker_; }
    BranchesEditor* branchesEditor() const { return branches_; }
    // Where the ticket source editor and the models section go.
    QVBoxLayout* ticketsSlot() const { return ticketsSlot_; }
    QVBoxLayout* modelsSlot() const { return modelsSlot_; }
    // The hint lines under the name, as shown.
    QStringList hintTexts() const;

private:
    // What each control of the row is read with.
    QString readingContext() const;
    void openSettings();
    void closeSettings();

    ProjectsDraft& draft_;
    ProjectListing::Row row_;
    const ProjectPartFactory* ticketsFactory_ = nullptr;
    const ProjectPartFactory* modelsFactory_ = nullptr;
    TextBlock* name_;
    PathText* path_;
    Hint* activity_;
    Hint* alternatives_;
    SwitchToggle* watch_;
    QWidget* memberWarning_;
    QVBoxLayout* column_;
    QWidget* settings_ = nullptr;
    AccountPicker* picker_ = nullptr;
    BranchesEditor* branches_ = nullptr;
    QVBoxLayout* ticketsSlot_ = nullptr;
    QVBoxLayout* modelsSlot_ = nullptr;
};

class ProjectsSettingsTab : public QWidget {
    Q_OBJECT
public:
    ProjectsSettingsTab(AppModel& model, ProjectsHost& host, QWidget* parent = nullptr);

    ProjectsDraft& draft() { return draft_; }
    CardsPage* page() const { return page_; }
    SaveRow* saveRow() const { return saveRow_; }
    ThemeButton* fetchButton() const { return fetch_; }
    ThemeTextField* searchField() const { return search_; }
    SwitchToggle* showAllSwitch() const { return showAll_; }
    // The row of a project key, when it is shown.
    ProjectRowView* row(const std::string& key) const;
    // The cards in order, by title.
    std::vector<SettingsCard*> cards() const;
    QString headerHint() const;

    void setTicketsEditorFactory(ProjectPartFactory factory);
    void setModelsSectionFactory(ProjectPartFactory factory);

    // Rows are built as the page scrolls: at first this many.
    static constexpr int rowsAtOnce = 150;

    // Redraws now rather than on the next turn of the event loop.
    void sync();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Card {
        SettingsCard* card = nullptr;
        Hints* problem = nullptr;
        QVBoxLayout* rows = nullptr;
    };

    void scheduleSync();
    void handAccounts();
    void scrolled(int value);

    AppModel& model_;
    ProjectsHost& host_;
    ProjectsDraft draft_;
    CardsPage* page_ = nullptr;
    ThemeButton* fetch_ = nullptr;
    QProgressBar* busy_ = nullptr;
    ThemeTextField* search_ = nullptr;
    QWidget* errorHolder_ = nullptr;
    QVBoxLayout* errorLayout_ = nullptr;
    std::optional<std::string> shownError_;
    Hint* hint_ = nullptr;
    QWidget* cardsHolder_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    Tile* showAllTile_ = nullptr;
    SwitchToggle* showAll_ = nullptr;
    SaveRow* saveRow_ = nullptr;
    std::map<std::string, Card> cards_;             // by group id, "" for other projects
    std::map<std::string, ProjectRowView*> rows_; // by project key
    ProjectPartFactory ticketsFactory_;
    ProjectPartFactory modelsFactory_;
    QWidget* watchedWindow_ = nullptr;
    int rowLimit_ = rowsAtOnce;
    bool syncPending_ = false;
    std::int64_t accountsRevision_ = 0;
};

} // namespace tessaline
