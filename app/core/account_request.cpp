/*
 * Turns an account to add or remove into the argument list of the bot's command. adding() fills a
 * request from a discovered login, and arguments() lets loginSource() decide which token flag
 * closes the list.
 */
#include "core/account_request.h"

#include "core/text.h"

namespace tessaline {

const std::string* AccountRequest::Token::loginSource() const {
    const Login* login = std::get_if<Login>(&kind);
    return login ? &login->source : nullptr;
}

AccountRequest AccountRequest::adding(const AccountsReport::Login& login) {
    AccountRequest request;
    request.forge = login.forge;
    request.host = login.host;
    // The username stands in only when the login has no user at all.
    request.user = login.user ? login.user : login.username;
    request.token = Token::login(login.tokenSource);
    return request;
}

std::vector<std::string> AccountRequest::arguments() const {
    std::vector<std::string> arguments{"accounts", "add", "--forge", forge, "--host", host};
    if (std::optional<std::string> shown = nonBlank(user)) {
        arguments.push_back("--user");
        arguments.push_back(std::move(*shown));
    }
    if (std::optional<std::string> shown = nonBlank(id)) {
        arguments.push_back("--id");
        arguments.push_back(std::move(*shown));
    }
    // Exactly one token flag is added; a pasted token yields a null source, so the list tells the
    // bot to read standard input.
    if (const std::string* source = token.loginSource()) {
        arguments.push_back("--token-from");
        arguments.push_back(*source);
    } else {
        arguments.push_back("--token-stdin");
    }
    return arguments;
}

std::vector<std::string> AccountRequest::removalArguments(const std::string& id, bool withProjects) {
    std::vector<std::string> arguments{"accounts", "remove", id};
    if (withProjects) arguments.push_back("--with-projects");
    return arguments;
}

} // namespace tessaline
