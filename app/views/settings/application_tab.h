// The Aplikace tab: where the bot checkout and Node are and the agent's label
// (stored by "Použít"), the version with the update controls (the check only
// with an updater), and the notifications with their test.
#pragma once

#include "model/settings/app_settings_draft.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tessaline {

class CardsPage;
class CheckForUpdatesButton;
class CopyDownloadLinkButton;
class Updater;
class LabeledCardRow;
class PathText;
class PathsHint;
class ThemeButton;
class ThemeTextField;
class Hint;

// The widget pointers are set once in the constructor and point to children that Qt deletes with
// the tab; only the draft and the optionals are owned directly.
class ApplicationTab : public QWidget {
    Q_OBJECT
public:
    // The updater may be null.
    explicit ApplicationTab(AppSettingsHost& host, Updater* updater = nullptr, QWidget* parent = nullptr);

    // Changes made through this reference reach the widgets by the draft's changed signal.
    AppSettingsDraft& draft() { return draft_; }
    ThemeTextField* repoField() const { return repo_; }
    ThemeTextField* nodeField() const { return node_; }
    ThemeTextField* labelField() const { return label_; }
    ThemeButton* applyButton() const { return apply_; }
    ThemeButton* testButton() const { return test_; }
    ThemeButton* notificationSettingsButton() const { return settings_; }
    CopyDownloadLinkButton* copyLinkButton() const { return copyLink_; }
    // Null when the tab was built without an updater.
    CheckForUpdatesButton* checkForUpdatesButton() const { return checkForUpdates_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void choose();

    AppSettingsDraft draft_;
    CardsPage* page_ = nullptr;
    ThemeTextField* repo_ = nullptr;
    ThemeTextField* node_ = nullptr;
    ThemeTextField* label_ = nullptr;
    PathsHint* paths_ = nullptr;
    PathText* plist_ = nullptr;
    ThemeButton* apply_ = nullptr;
    LabeledCardRow* version_ = nullptr;
    CopyDownloadLinkButton* copyLink_ = nullptr;
    CheckForUpdatesButton* checkForUpdates_ = nullptr;
    LabeledCardRow* notifications_ = nullptr;
    // A plain QWidget pointer, because the spinner's class is local to the source file; showing
    // and hiding is all that is needed.
    QWidget* spinner_ = nullptr;
    ThemeButton* test_ = nullptr;
    ThemeButton* settings_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
    // The result now displayed, compared by sync() with the draft's current one.
    std::optional<AppSettingsDraft::TestResult> shownTest_;
    // The last answer from opening the notification settings; empty when it reported no error.
    std::optional<std::string> settingsError_;
    // The message now displayed, which can also be the fixed explanation and so differ from
    // settingsError_.
    std::optional<std::string> shownSettingsError_;
    // False until the first sync() has filled the results area.
    bool shownSettingsErrorSet_ = false;
};

} // namespace tessaline
