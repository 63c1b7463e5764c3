// The ticket-source block of a watched project's row on the Projekty tab: the
// source picker, the Linear team key with the field for the project's Linear
// API key, or the Jira fields with the Atlassian API token, and the one-line
// summary of where the project's tickets come from. Every value typed goes
// into the projects draft; the two secrets go straight on (the key into its
// file, the token to the bot) and only their reference reaches the draft.
#pragma once

#include "model/settings/app_model_tickets.h"
#include "model/settings/ticket_secrets.h"
#include "model/settings/tickets_editor_plan.h"

#include <QWidget>

#include <optional>
#include <string>

class QComboBox;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class Hint;
class LabeledRow;
class ProjectsDraft;
class ResultHint;
class SelectableText;
class ThemeButton;
class ThemeTextField;

// The result line under a secret's field, replaced only when it changes.
class SecretMessageLine : public QWidget {
    Q_OBJECT
public:
    explicit SecretMessageLine(QWidget* parent = nullptr);
    void setMessage(const std::optional<SecretMessage>& message);
    ResultHint* hint() const { return hint_; }

private:
    std::optional<SecretMessage> shown_;
    ResultHint* hint_ = nullptr;
};

// The Jira site, project key and account e-mail, and the token the bot
// verifies and keeps.
class JiraFields : public QWidget {
    Q_OBJECT
public:
    JiraFields(TicketsHost& host, ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);

    void apply(const JiraFieldsPlan& plan);

    ThemeTextField* siteField() const { return site_; }
    ThemeTextField* projectField() const { return project_; }
    ThemeTextField* userField() const { return user_; }
    ThemeTextField* tokenField() const { return token_; }
    ThemeButton* storeButton() const { return store_; }
    ThemeButton* pageButton() const { return page_; }
    Hint* tokenFileHint() const { return fileHint_; }
    SecretMessageLine* messageLine() const { return message_; }
    const JiraTokenEntry& entry() const { return entry_; }

private:
    void store();
    void updateButton();

    TicketsHost& host_;
    ProjectsDraft& draft_;
    std::string key_;
    JiraFieldsPlan plan_;
    JiraTokenEntry entry_;
    ThemeTextField* site_;
    ThemeTextField* project_;
    ThemeTextField* user_;
    Hint* fileHint_;
    ThemeTextField* token_;
    ThemeButton* store_;
    ThemeButton* page_;
    SecretMessageLine* message_;
};

// The field for a project's Linear API key.
class LinearKeyPaste : public QWidget {
    Q_OBJECT
public:
    LinearKeyPaste(TicketsHost& host, ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);

    ThemeTextField* keyField() const { return field_; }
    ThemeButton* saveButton() const { return save_; }
    SecretMessageLine* messageLine() const { return message_; }

    // The prefix every Linear API key starts with.
    static constexpr const char* keyPrefix = "lin_api_";

private:
    void save();

    TicketsHost& host_;
    ProjectsDraft& draft_;
    std::string key_;
    LinearKeyEntry entry_;
    ThemeTextField* field_;
    ThemeButton* save_;
    SecretMessageLine* message_;
};

class TicketsEditor : public QWidget {
    Q_OBJECT
public:
    TicketsEditor(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent = nullptr);

    // Reads the draft and the model again and updates what changed.
    void sync();

    const std::string& key() const { return key_; }
    const TicketsEditorPlan& plan() const { return plan_; }
    QComboBox* sourcePicker() const { return picker_; }
    ThemeTextField* teamField() const { return team_; }
    LinearKeyPaste* keyPaste() const { return paste_; }
    JiraFields* jiraFields() const { return jira_; }
    Hint* summaryHint() const { return summary_; }

private:
    AppModel& model_;
    ProjectsDraft& draft_;
    std::string key_;
    AppModelTickets host_;
    std::optional<WatchedProject> shown_; // the project as last drawn
    TicketsEditorPlan plan_;
    bool first_ = true;

    QVBoxLayout* layout_;
    QComboBox* picker_;
    QWidget* linear_ = nullptr; // the team row and the key field
    ThemeTextField* team_ = nullptr;
    LinearKeyPaste* paste_ = nullptr;
    JiraFields* jira_ = nullptr;
    Hint* summary_;
};

} // namespace tessaline
