// The notify command as the bot runs it: a real process, on a private session
// bus with a fake notification service, or with no bus at all; and the
// permission state that the settings show.
#include "control/notifications.h"

#include "control/subprocess.h"

#include "await.h"
#include "scoped_environment.h"
#include "session_bus.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

namespace tessaline {
namespace {

using testing::await;
using testing::SessionBus;

// The environment of a session without a display.
Subprocess::Environment headless(const std::string& busAddress) {
    // The copy keeps the rest of this process's variables in the map, so that only the entries
    // changed below differ from the session the tests run in.
    Subprocess::Environment environment;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        environment[name.toStdString()] = system.value(name).toStdString();
    // Erasing a name the map does not hold does nothing, so the result is the same on a desktop
    // and on a machine without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.erase(name);
    // Set after the copy, because it must replace an inherited address: otherwise the probe would
    // post to the real desktop of whoever runs the tests.
    environment["DBUS_SESSION_BUS_ADDRESS"] = busAddress;
    return environment;
}

// Runs the probe to its end and returns how it ended and what it printed. The flag goes first and
// the arguments follow as given, so an empty list runs the probe with "--notify" alone.
ProcessResult notify(const std::vector<std::string>& arguments, const std::string& busAddress) {
    std::vector<std::string> all{"--notify"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return await(
        Subprocess::run(TESSA_NOTIFY_PROBE, all, headless(busAddress), std::nullopt, std::nullopt, 60));
}

// Matched against the whole of stderr, so it holds no line feed at its end; the text below is only
// the beginning of a message, and the reason follows it.
const std::string usage = "usage: --notify <title> <message>";
const std::string refused = "the notification was refused: ";

// Picks the posted notifications out of everything the fake service recorded, so other calls do
// not upset the counts. In each one, item 0 is the method's name, item 4 the title and item 5 the
// body.
std::vector<std::vector<std::string>> notifyCalls(const SessionBus& bus) {
    std::vector<std::vector<std::string>> found;
    for (auto& call : bus.calls())
        if (!call.empty() && call[0] == "Notify") found.push_back(call);
    return found;
}

TEST(NotifyCommandTest, NotExactlyTwoArgumentsIsTheUsageLine) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    // The service runs although no call is expected: only then does an empty list at the end mean
    // that the probe posted nothing, and not that nobody was there to record it.
    ASSERT_TRUE(bus.startNotifications());
    // None, one and three arguments: the counts on both sides of the accepted two, and the bare
    // flag.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"title"}, {"a", "b", "c"}}) {
        auto result = notify(arguments, bus.address());
        EXPECT_EQ(result.ending, ProcessEnding::exited(2)) << arguments.size();
        EXPECT_EQ(result.stderr, usage);
        EXPECT_EQ(result.stdout, "");
    }
    // The three runs share one bus, so this single check covers them all.
    EXPECT_TRUE(notifyCalls(bus).empty());
}

TEST(NotifyCommandTest, AnAcceptedNotificationEndsWithZeroAndSaysNothing) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications());
    auto result = notify({"Review hotové", "!42 · doporučení: schválit"}, bus.address());
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stderr, "");
    auto calls = notifyCalls(bus);
    ASSERT_EQ(calls.size(), 1u);
    // The whole call is compared: the 0 asks for a new notification instead of replacing one, the
    // icon is empty, and -1 leaves the display time to the service.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"Notify", "Tessaline", "0", "", "Review hotové",
                                                  "!42 · doporučení: schválit", "", "-1"}));
}

TEST(NotifyCommandTest, EmptyTitleAndBodyArePostedUnchanged) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications());
    // Two empty strings are still two arguments, so this must not end in the usage line.
    auto result = notify({"", ""}, bus.address());
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    auto calls = notifyCalls(bus);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][4], "");
    EXPECT_EQ(calls[0][5], "");
}

// A title of several lines shows on one line; a body keeps its lines, each
// line break (CR LF, a lone CR, NEL and the Unicode separators included) one
// line feed, and its tabs. No other control character reaches the
// notification.
TEST(NotifyCommandTest, TheTitleIsOneLineAndTheBodyKeepsItsLines) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications());
    // In the title the line feed becomes a space and the bell is dropped. In the body CR LF gives
    // one line feed, not two; the escape character goes but its "[0m" stays as ordinary text; DEL
    // vanishes, and the bytes C2 85 are NEL in UTF-8.
    auto result = notify({"Review\n!42\a hotové", "pass1 failed:\r\nTimed out\rexit 1\n\x1B[0mkonec\x7F"
                                                  "\xC2\x85NEL\u2028LS\tTab"},
                         bus.address());
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    auto calls = notifyCalls(bus);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][4], "Review !42 hotové");
    EXPECT_EQ(calls[0][5], "pass1 failed:\nTimed out\nexit 1\n[0mkonec\nNEL\nLS\tTab");
}

// A body of several lines holding markup: escaped for a server that reads
// markup, as it is for one that does not; its lines stay either way.
TEST(NotifyCommandTest, ABodyOfSeveralLinesKeepsThemWithOrWithoutMarkup) {
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup ? "markup" : "plain");
        // A new bus for each round, so that the count of one call below holds for the second round
        // too.
        SessionBus bus;
        ASSERT_TRUE(markup ? bus.startNotifications({"--markup"}) : bus.startNotifications());
        EXPECT_EQ(notify({"t", "a\nb <b>c</b>"}, bus.address()).ending, ProcessEnding::exited(0));
        auto calls = notifyCalls(bus);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][5], markup ? "a\nb &lt;b&gt;c&lt;/b&gt;" : "a\nb <b>c</b>");
    }
}

TEST(NotifyCommandTest, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
    // Holds all five characters that XML escapes, so the expected text shows each entity at least
    // once.
    const std::string body = "<b>a</b> & 'c' \"d\"";
    {
        SessionBus bus;
        ASSERT_TRUE(bus.startNotifications({"--markup"}));
        EXPECT_EQ(notify({"<i>t</i>", body}, bus.address()).ending, ProcessEnding::exited(0));
        auto calls = notifyCalls(bus);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][4], "<i>t</i>"); // the summary is never markup
        EXPECT_EQ(calls[0][5], "&lt;b&gt;a&lt;/b&gt; &amp; &apos;c&apos; &quot;d&quot;");
    }
    {
        SessionBus bus;
        ASSERT_TRUE(bus.startNotifications());
        EXPECT_EQ(notify({"t", body}, bus.address()).ending, ProcessEnding::exited(0));
        auto calls = notifyCalls(bus);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][5], body);
    }
}

TEST(NotifyCommandTest, ARefusalIsStatusOneWithTheServicesReason) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications({"--answer", "error"}));
    auto result = notify({"t", "m"}, bus.address());
    EXPECT_EQ(result.ending, ProcessEnding::exited(1));
    // The command supplies the prefix and the service the rest; equality shows that nothing is
    // added after the reason.
    EXPECT_EQ(result.stderr, refused + "do not disturb is on");
}

TEST(NotifyCommandTest, ALateAnswerWithinTheLimitStillCounts) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications({"--answer", "late"}));
    auto result = notify({"t", "m"}, bus.address());
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stderr, "");
}

TEST(NotifyCommandTest, NoAnswerEndsAfterEightSeconds) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications({"--answer", "never"}));
    auto result = notify({"t", "m"}, bus.address());
    EXPECT_EQ(result.ending, ProcessEnding::exited(1));
    // Silence shares status 1 with a refusal, so only this text tells the two apart; it does not
    // begin with the refusal prefix.
    EXPECT_EQ(result.stderr, "the notification center did not answer within 8 s");
    EXPECT_LE(notifyCalls(bus).size(), 1u); // never posted twice
}

TEST(NotifyCommandTest, WithoutAServiceOrABusTheNotificationIsRefused) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    // The first address is a working bus on which no notification service was started; the second
    // is a socket that does not exist, so there is not even a connection.
    for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/tessaline-bus")}) {
        auto result = notify({"t", "m"}, address);
        EXPECT_EQ(result.ending, ProcessEnding::exited(1)) << address;
        // Only the prefix is compared, since the two failures have different reasons; whatever the
        // reason is, it must fit on one line.
        EXPECT_TRUE(result.stderr.starts_with(refused)) << result.stderr;
        EXPECT_EQ(result.stderr.find('\n'), std::string::npos) << result.stderr;
    }
}

TEST(NotificationsTest, AuthorizedExactlyWhileTheServiceIsOnTheBus) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    testing::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address()); // before this process's first bus use
    EXPECT_EQ(await(Notifications::authorizationStatus()), Notifications::AuthorizationStatus::unknown);
    ASSERT_TRUE(bus.startNotifications());
    // Asked a second time in the same process: the status must follow the service as it appears,
    // so an answer remembered from the first call would fail here.
    EXPECT_EQ(await(Notifications::authorizationStatus()), Notifications::AuthorizationStatus::authorized);
}

TEST(NotificationsTest, BodyEscaping) {
    EXPECT_EQ(Notifications::bodyFor("a<b>&", false), "a<b>&");
    EXPECT_EQ(Notifications::bodyFor("a<b>&", true), "a&lt;b&gt;&amp;");
    // Letters outside ASCII pass through as they are; escaping touches markup characters only.
    EXPECT_EQ(Notifications::bodyFor("žluťoučký", true), "žluťoučký");
}

} // namespace
} // namespace tessaline
