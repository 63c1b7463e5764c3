// The two secrets of a project's ticket source, while the user types them:
// the Atlassian API token of a Jira source, which the bot verifies and keeps,
// and a project's Linear API key, which the model writes to the project's key
// file. Each lives only here, is trimmed before use and wiped as soon as it is
// handed on; only the reference to it (a stored-token site, a key file)
// reaches the projects draft.
#pragma once

#include "core/jira_token.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// Where the secrets go.
class TicketsHost {
public:
    struct KeySave {
        std::string file;                   // the key file ("" when no file could be named)
        std::optional<std::string> problem; // the failure line, none when written
        bool operator==(const KeySave&) const = default;
    };

    virtual ~TicketsHost() = default;
    // Hands the token to the bot on its standard input.
    virtual QCoro::Task<JiraTokenResult> storeJiraToken(JiraTokenRequest request, std::string token) = 0;
    // Writes the key to linear-keys/<project key>, owner-only.
    virtual KeySave saveLinearKey(const std::string& key, const std::string& project) = 0;
    virtual void openJiraTokenPage() = 0;
};

// The outcome line under a secret's field.
struct SecretMessage {
    std::string text;
    bool isError = false;
    bool operator==(const SecretMessage&) const = default;
};

// Overwrites the text's bytes before emptying it.
void wipe(std::string& secret);

// A secret as typed: wiped when replaced, taken or dropped.
class TypedSecret {
public:
    TypedSecret() = default;
    TypedSecret(const TypedSecret&) = delete;
    TypedSecret& operator=(const TypedSecret&) = delete;
    ~TypedSecret() { wipe(text_); }

    // Whether anything but white space was typed.
    bool present() const;
    // False when the text is the same as before; the old text is wiped.
    bool set(std::string text);
    // The text trimmed, none when blank; the field is wiped either way.
    std::optional<std::string> take();

private:
    std::string text_;
};

// The Atlassian API token of one project's Jira fields.
class JiraTokenEntry : public QObject {
    Q_OBJECT

public:
    explicit JiraTokenEntry(QObject* parent = nullptr) : QObject(parent) {}

    bool storing() const { return storing_; }
    const std::optional<SecretMessage>& message() const { return message_; }
    // Whether anything but white space was typed.
    bool hasSecret() const { return secret_.present(); }

    // The user typed; the previous text is wiped.
    void setSecret(std::string secret);

    // Not while storing, not without a token, and only with no problem in
    // the site, project key and e-mail.
    bool canStore(const std::vector<std::string>& problems) const;
    // "Ukládám…" while storing, else "Uložit token".
    std::string buttonTitle() const;
    // Why the button does what it does, or why it is disabled.
    static std::string buttonTooltip(const std::vector<std::string>& problems);

    // Called with the Jira site once the bot has stored a token for it.
    using Stored = std::function<void(const std::string& site)>;
    // Hands the trimmed token to the bot for these Jira fields, when they
    // allow it: the field is emptied and the message cleared at once, and the
    // bot's answer becomes the message. `stored` runs on success even when
    // this entry is gone by then; the host is used only before this returns.
    void store(TicketsHost& host, const JiraTickets& jira, Stored stored);

signals:
    void changed();

private:
    TypedSecret secret_;
    bool storing_ = false;
    std::optional<SecretMessage> message_;
};

// A project's Linear API key.
class LinearKeyEntry : public QObject {
    Q_OBJECT

public:
    explicit LinearKeyEntry(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<SecretMessage>& message() const { return message_; }
    bool hasSecret() const { return secret_.present(); }
    void setSecret(std::string secret);

    // Called with the key file once the key is written there.
    using Saved = std::function<void(const std::string& file)>;
    // Writes the trimmed key for the project through the host; the field is
    // emptied whatever the outcome. Nothing without a key.
    void save(TicketsHost& host, const std::string& project, const Saved& saved);

signals:
    void changed();

private:
    TypedSecret secret_;
    std::optional<SecretMessage> message_;
};

} // namespace tessaline
