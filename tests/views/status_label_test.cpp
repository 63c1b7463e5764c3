/*
 * Checks the way from the bot's state to what the tray shows. A StatusLabel holds the status, the
 * number of human reviews, the number of review problems and the dark flag, and yields the icon's
 * Key and the Czech spoken text. TrayPresenter::show() takes the label with that text, sets icon
 * and tooltip and reports whether anything changed. A forced appearance reaches the presenter
 * through the process-wide AppearanceMonitor, so a test that forces one has to set it back. Clicks
 * and menu choices are simulated by emitting signals and triggering actions.
 */
#include "views/kit/status_label.h"
#include "views/kit/surface.h"
#include "views/kit/tray_presenter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using StatusIcon::Badge;
using StatusIcon::Key;

// Only iid is assigned; it is the number the spoken text prints, as in "!7".
BotState::InProgressJob job(std::int64_t iid) {
    BotState::InProgressJob job;
    job.iid = iid;
    return job;
}

// Builds a moment from UTC calendar fields: sys_days gives midnight of the day, then hours and
// minutes are added. No time zone is applied here.
Date utc(int y, unsigned mo, unsigned d, int h, int mi) {
    using namespace std::chrono;
    return Date(sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi));
}

// The icon's key and the spoken text (the tray's tooltip) for the model's
// state, with the catalogue's texts; the clock and zone are fixed.
TEST(StatusLabel, IconKeyAndSpokenText) {
    const Date now = utc(2025, 3, 7, 10, 0);
    // Prague is at UTC+1 on 7 March, before summer time, so the pause that ends at 13:05 UTC is
    // spoken as 14:05.
    const Calendar prague("Europe/Prague");
    const UpdateRequirement update{"1.4.0", std::nullopt};
    // Key fields run badge, dark, eye, problem, count. The label {error, 1, 3, false} sets both
    // eye and problem, and its text names the 3 problems before the 1 review. An off bot with one
    // job gets the working badge and count 1, though its text still says off. A required update
    // drops both extras from key and text, even with 4 and 2 present. The numbers 1, 3 and 5 run
    // through the Czech plural forms.
    const struct {
        const char* what;
        StatusLabel label;
        Key key;
        const char* spoken;
    } cases[] = {
        {"idle, light",
         {BotStatus::idle(), 0, 0, false},
         {Badge::none, false, false, false, 0},
         "Tessaline: Nečinný"},
        {"idle, dark",
         {BotStatus::idle(), 0, 0, true},
         {Badge::none, true, false, false, 0},
         "Tessaline: Nečinný"},
        {"working with two",
         {BotStatus::working(2), 0, 0, false},
         {Badge::working, false, false, false, 2},
         "Tessaline: Recenzuje 2 MR"},
        {"tick alone",
         {BotStatus::working(0), 0, 0, false},
         {Badge::working, false, false, false, 0},
         "Tessaline: Probíhá tick"},
        {"off with one running",
         {BotStatus::off({job(7)}), 0, 0, false},
         {Badge::working, false, false, false, 1},
         "Tessaline: Vypnuto · dobíhá review !7"},
        {"off",
         {BotStatus::off({}), 0, 0, false},
         {Badge::off, false, false, false, 0},
         "Tessaline: Vypnuto"},
        {"stopping with two",
         {BotStatus::stopped(2), 0, 0, false},
         {Badge::stopped, false, false, false, 2},
         "Tessaline: Vypíná se, dobíhá 2 review"},
        {"error, problems, human review",
         {BotStatus::error("x"), 1, 3, false},
         {Badge::error, false, true, true, 0},
         "Tessaline: Chyba: x, 3 problémy u review, 1 MR čeká na lidské review"},
        {"problem alone",
         {BotStatus::paused(utc(2025, 3, 7, 13, 5)), 0, 1, true},
         {Badge::paused, true, false, true, 0},
         "Tessaline: Pozastaveno do 14:05, 1 problém u review"},
        {"human reviews alone",
         {BotStatus::waitingForLimit("weekly-budget"), 5, 0, false},
         {Badge::limit, false, true, false, 0},
         "Tessaline: Čeká na limit (týdenní strop bota), 5 MR čeká na lidské review"},
        {"three human reviews, five problems",
         {BotStatus::idle(), 3, 5, false},
         {Badge::none, false, true, true, 0},
         "Tessaline: Nečinný, 5 problémů u review, 3 MR čekají na lidské review"},
        {"update hides both",
         {BotStatus::updateRequired(update), 4, 2, false},
         {Badge::update, false, false, false, 0},
         "Tessaline: Je potřeba aktualizovat (od verze 1.4.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key keeps the two review numbers only as flags. Its count comes from the jobs in the
        // status, so the error with 1 review and 3 problems has count 0.
        EXPECT_EQ(c.label.iconKey(), c.key);
        EXPECT_EQ(c.label.accessibilityLabel(now, prague), c.spoken);
    }
}

TEST(TrayPresenter, ClickTogglesAndTheMenuHandlesTheRest) {
    EXPECT_EQ(TrayPresenter::actionFor(QSystemTrayIcon::Trigger), TrayPresenter::ClickAction::togglePopover);
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::Unknown})
        EXPECT_EQ(TrayPresenter::actionFor(reason), TrayPresenter::ClickAction::none) << reason;

    TrayPresenter presenter;
    QSignalSpy toggles(&presenter, &TrayPresenter::popoverToggleRequested);
    // Emitting the tray icon's own signal needs no real tray or mouse. Of the two reasons only
    // Trigger may pass, hence a single toggle.
    emit presenter.trayIcon().activated(QSystemTrayIcon::Trigger);
    emit presenter.trayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(toggles.count(), 1);
}

TEST(TrayPresenter, MenuEntries) {
    TrayPresenter presenter;
    QStringList texts;
    // Separators are actions too and would add empty strings, so they are left out; the order of
    // the rest is part of the check.
    for (QAction* action : presenter.menu().actions())
        if (!action->isSeparator()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Tessaline"), QStringLiteral("Nastavení…"),
                                  QStringLiteral("Ukončit")}));
    EXPECT_EQ(presenter.trayIcon().contextMenu(), &presenter.menu());

    // The spies must exist before the first trigger to hear it. An action that also raised another
    // entry's signal would show up as a count of 2.
    QSignalSpy open(&presenter, &TrayPresenter::popoverRequested);
    QSignalSpy settings(&presenter, &TrayPresenter::settingsRequested);
    QSignalSpy quit(&presenter, &TrayPresenter::quitRequested);
    presenter.openAction()->trigger();
    presenter.settingsAction()->trigger();
    presenter.quitAction()->trigger();
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(quit.count(), 1);
}

// show() returns true when it changed the icon or the tooltip, and false when both stayed as they
// were.
TEST(TrayPresenter, TouchesTheTrayOnlyOnChange) {
    TrayPresenter presenter;
    const StatusLabel idle{BotStatus::idle(), 0, 0, false};
    EXPECT_TRUE(presenter.show(idle, "Tessaline: Nečinný"));
    EXPECT_FALSE(presenter.trayIcon().icon().isNull());
    const qint64 idleIcon = presenter.trayIcon().icon().cacheKey();
    EXPECT_EQ(presenter.trayIcon().toolTip(), plainToolTip(QStringLiteral("Tessaline: Nečinný")));
    EXPECT_FALSE(presenter.show(idle, "Tessaline: Nečinný"));

    // A new text with the same image: only the tooltip changes.
    const StatusLabel error{BotStatus::error("a"), 0, 0, false};
    EXPECT_TRUE(presenter.show(error, "Tessaline: Chyba: a"));
    EXPECT_NE(presenter.trayIcon().icon().cacheKey(), idleIcon);
    // Both errors give an equal key, so only the new text makes this call return true; the same
    // pair again returns false.
    EXPECT_TRUE(presenter.show(StatusLabel{BotStatus::error("b"), 0, 0, false}, "Tessaline: Chyba: b"));
    EXPECT_FALSE(presenter.show(StatusLabel{BotStatus::error("b"), 0, 0, false}, "Tessaline: Chyba: b"));

    // Outside text that looks like markup is shown as written.
    presenter.show(StatusLabel{BotStatus::error("<b>x</b>"), 0, 0, false}, "Tessaline: Chyba: <b>x</b> & y");
    // Qt can read a tooltip as rich text, so the angle brackets and the ampersand must arrive as
    // entities to be seen as typed.
    EXPECT_TRUE(presenter.trayIcon().toolTip().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y")));
    presenter.show(StatusLabel{BotStatus::error("x & y"), 0, 0, false}, "Tessaline: Chyba: x & y");
    EXPECT_EQ(presenter.trayIcon().toolTip(), plainToolTip(QStringLiteral("Tessaline: Chyba: x & y")));
    // Markup on a later line is escaped too.
    presenter.show(StatusLabel{BotStatus::error("a\n<b>b</b>"), 0, 0, false}, "Tessaline: Chyba: a\n<b>b</b>");
    EXPECT_FALSE(presenter.trayIcon().toolTip().contains(QStringLiteral("<b>")));
    // Needed beside the check above, which would also pass if the tag were simply dropped.
    EXPECT_TRUE(presenter.trayIcon().toolTip().contains(QStringLiteral("&lt;b&gt;b&lt;/b&gt;")));
}

// The tooltip's title is one plain line in every state: the bot's message
// in the error state (a line break, BEL, ESC, direction controls) and the
// version an update asks for reach it the way every read text goes.
TEST(TrayPresenter, TheToolTipTitleIsOnePlainLineInEveryState) {
    UpdateRequirement requirement;
    requirement.minimumVersion = "\u202E9.0\n";
    const Date now{};
    const Calendar utc("UTC");
    // In the error row the direction controls, BEL and ESC vanish, leaving "[31m" as ordinary
    // text; a line break becomes one space, and so does the pair \r\n. The markup row keeps its
    // tags, because the title is not yet escaped.
    const struct {
        const char* what;
        StatusLabel label;
        const char* title;
    } cases[] = {
        {"idle", {BotStatus::idle(), 0, 0, false}, "Tessaline: Nečinný"},
        {"error with controls",
         {BotStatus::error("bad \u202Etoken\u2066\nnext\u0007 line\u001B[31m\r\nend\u2069\u200F"), 2, 1, false},
         "Tessaline: Chyba: bad token next line[31m end, 1 problém u review, 2 MR čekají na lidské review"},
        {"error as markup", {BotStatus::error("<b>x</b> & y"), 0, 0, false}, "Tessaline: Chyba: <b>x</b> & y"},
        {"update required", {BotStatus::updateRequired(requirement), 0, 0, false},
         "Tessaline: Je potřeba aktualizovat (od verze 9.0 )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string spoken = c.label.accessibilityLabel(now, utc);
        const QString title = TrayPresenter::toolTipText(spoken);
        EXPECT_EQ(title.toStdString(), c.title);
        // Single UTF-16 units are enough, as each rejected character fits in one: the control
        // characters below 0x20 and from 0x7F to 0x9F, the right-to-left mark, and the embedding,
        // override and isolate controls.
        for (const QChar ch : title) {
            const char16_t u = ch.unicode();
            EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                         (u >= 0x2066 && u <= 0x2069))
                << "U+" << std::hex << int(u);
        }
        // A StatusNotifierItem gets the plain line as its title; Qt's own
        // XEmbed icon gets it escaped.
        EXPECT_EQ(TrayPresenter::toolTipFor(title, true), title);
        TrayPresenter presenter;
        presenter.show(c.label, spoken);
        // The raw spoken text went in, so show() has to clean it to the one-line title as well as
        // escape it.
        EXPECT_EQ(presenter.trayIcon().toolTip(), plainToolTip(title));
    }
}

TEST(TrayPresenter, FollowsTheAppearance) {
    TrayPresenter presenter;
    const StatusLabel paused{BotStatus::paused(Date{}), 0, 0, false};
    presenter.show(paused, "Tessaline: Pozastaveno");
    const qint64 light = presenter.trayIcon().icon().cacheKey();
    // No second show() follows: the presenter must swap the icon itself before force() returns, as
    // the next line reads it. The label still says dark = false, so the forced appearance decides.
    AppearanceMonitor::instance().force(Appearance::dark);
    const qint64 dark = presenter.trayIcon().icon().cacheKey();
    // The monitor is shared by the whole process, so light is restored before the checks and later
    // tests do not start in dark.
    AppearanceMonitor::instance().force(Appearance::light);
    EXPECT_NE(dark, light);
    // Comparing cacheKeys works because StatusIcon::icon returns the cached icon for an equal Key.
    EXPECT_EQ(dark, StatusIcon::icon(Key{Badge::paused, true, false, false, 0}).cacheKey());
    EXPECT_EQ(presenter.trayIcon().icon().cacheKey(), light);
    EXPECT_EQ(presenter.trayIcon().toolTip(), plainToolTip(QStringLiteral("Tessaline: Pozastaveno")));
}

} // namespace
} // namespace tessaline
