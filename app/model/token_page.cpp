/*
 * Builds the address of the page where a user creates an access token, with the form prefilled
 * through the query. hostURL turns the host text into a bare https URL or refuses it, and address
 * adds a fixed path and query to that URL, so a refused host gives no address.
 */
#include "model/token_page.h"

#include "core/tickets.h"

#include <QUrl>
#include <QUrlQuery>

namespace tessaline::TokenPage {

namespace {

// The bot's own name, given to the new token.
constexpr const char* tokenName = "tessaline";

// A URL holding only the host (and port) given.
std::optional<QUrl> hostURL(std::string_view host) {
    const QString text = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text) {
        // These would end the host part or bring in a user or an escape, so "example.com/x" is
        // refused before QUrl sees it; a colon passes, for the port.
        if (c.isSpace() || c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c == u'@' || c == u'%')
            return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    return url;
}

} // namespace

std::optional<std::string> address(Forge forge, std::string_view host) {
    // The host is not looked at here, so even an empty one gives an address.
    if (forge == Forge::bitbucket) return std::string(JiraTickets::tokenPage);
    auto url = hostURL(host);
    if (!url) return std::nullopt;
    QUrlQuery query;
    if (forge == Forge::gitlab) {
        url->setPath(QStringLiteral("/-/user_settings/personal_access_tokens"));
        query.addQueryItem(QStringLiteral("name"), QString::fromLatin1(tokenName));
        query.addQueryItem(QStringLiteral("scopes"), QStringLiteral("api"));
    } else {
        url->setPath(QStringLiteral("/settings/tokens/new"));
        query.addQueryItem(QStringLiteral("scopes"), QStringLiteral("repo"));
        query.addQueryItem(QStringLiteral("description"), QString::fromLatin1(tokenName));
    }
    url->setQuery(query);
    if (!url->isValid()) return std::nullopt;
    return url->toString(QUrl::FullyEncoded).toStdString();
}

} // namespace tessaline::TokenPage
