// The add-account card's form: the forge, host and user fields, whether an add
// runs, the form's own objections and the failure of the last add. The token
// is not kept here: the card hands it to add(), which passes it on to the bot's
// standard input and tells the card to empty its field.
#pragma once

#include "core/forge.h"
#include "model/settings/accounts_draft.h"

#include <QObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class AddAccountForm : public QObject {
    Q_OBJECT

public:
    AddAccountForm(AccountsHost& host, AccountsDraft& draft, QObject* parent = nullptr);

    Forge forge() const { return forge_; }
    const std::string& host() const { return host_; }
    const std::string& user() const { return user_; }
    bool adding() const { return adding_; }
    const std::vector<std::string>& problems() const { return problems_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // The user's choices and typing. A new forge brings its own public host
    // unless the user typed another one, and clears the objections.
    void setForge(Forge forge);
    void setHost(std::string host);
    void setUser(std::string user);

    // Checks the fields; when they pass, sends the request with the token and
    // answers true: the token has been taken and its field must be emptied now.
    // Answers false and sends nothing when the form objects or an add runs.
    bool add(std::string_view token);

    // Bitbucket's page does not depend on the host; the others need a host.
    bool canOpenTokenPage() const;
    void openTokenPage();

    // "např. <public host>".
    static std::string hostTitle(Forge forge);
    // Only for Bitbucket: "Bitbucket Cloud má jediný host, bitbucket.org.".
    static std::optional<std::string> hostFooter(Forge forge);

signals:
    void changed();

private:
    QCoro::Task<> runAdd(AccountRequest request, std::string token, std::string host);

    AccountsHost& accounts_;
    AccountsDraft& draft_;
    Forge forge_ = Forge::github;
    std::string host_;
    std::string user_;
    bool adding_ = false;
    std::vector<std::string> problems_;
    std::optional<std::string> failure_;
};

} // namespace tessaline
