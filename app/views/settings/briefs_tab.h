// The Prompty tab: pick a brief, see whether the checkout's default or the
// user's own copy is in force, edit it, save it after its placeholders were
// checked, load it again, or delete the own copy.
#pragma once

#include "model/settings/briefs_draft.h"
#include "model/settings/edited_text.h"

#include <QWidget>

class QPlainTextEdit;
class QVBoxLayout;

namespace tessaline {

class CardsPage;
class PathNote;
class SegmentedTabs;
class SettingsCard;
class TextBlock;
class ThemeButton;

class BriefsTab : public QWidget {
    Q_OBJECT
public:
    explicit BriefsTab(BriefsHost& host, QWidget* parent = nullptr);

    BriefsDraft& draft() { return draft_; }
    QPlainTextEdit* editor() const { return editor_; }
    SegmentedTabs* picker() const { return picker_; }
    PathNote* note() const { return note_; }
    ThemeButton* resetButton() const { return reset_; }
    ThemeButton* reloadButton() const { return reload_; }
    ThemeButton* saveButton() const { return save_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    BriefsDraft draft_;
    CardsPage* page_ = nullptr;
    SegmentedTabs* picker_ = nullptr;
    SettingsCard* card_ = nullptr;
    TextBlock* purpose_ = nullptr;
    PathNote* note_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* messages_ = nullptr;
    QVBoxLayout* messagesLayout_ = nullptr;
    std::optional<BriefsDraft::Message> shownMessage_;
    std::optional<std::string> shownProblem_;
    ThemeButton* reset_ = nullptr;
    ThemeButton* reload_ = nullptr;
    ThemeButton* save_ = nullptr;
    // The text in the editor as the file holds it, and the draft's text it
    // was last loaded from.
    EditedText edited_;
    std::string shownText_;
    bool shownOnce_ = false;
    int changedAt_ = -1; // where the editor's last change began
    bool syncing_ = false;
};

} // namespace tessaline
