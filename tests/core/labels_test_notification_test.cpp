/*
 * Checks the sentence shown after a test notification, which depends on whether it was sent,
 * through which notifier, and whether a reason was reported along the way.
 */
#include "core/labels_test_notification.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(LabelsTestNotification, Answers) {
    struct Case {
        NotificationTestReport report;
        const char* text;
    };
    // Kept in named strings because they are expected twice, alone and with a reason appended; the
    // table's c_str() pointers stay valid as long as these live.
    const std::string app =
        "Odesláno pod jménem Tessaline. Když se nic neukázalo, zkontroluj režim Soustředění a "
        "styl upozornění v Nastavení systému → Oznámení → Tessaline.";
    const std::string osascript =
        "Odesláno přes osascript, tedy jménem Script Editoru. Když se nic neukázalo, povol "
        "oznámení pro Script Editor v Nastavení systému → Oznámení.";
    // Unsent reports give the reason or a general sentence. Sent ones have their own advice for
    // exactly "app" and "osascript"; another name, even "App", is inserted as it is, and a missing
    // one becomes "?".
    const Case cases[] = {
        {{false, std::nullopt, std::nullopt}, "Notifikace se neodeslala: žádný notifikátor ji nevzal."},
        {{false, "app", "notifications off"}, "Notifikace se neodeslala: notifications off."},
        {{true, "app", std::nullopt}, app.c_str()},
        {{true, "osascript", std::nullopt}, osascript.c_str()},
        {{true, "notify-send", std::nullopt}, "Odesláno přes notify-send."},
        {{true, std::nullopt, std::nullopt}, "Odesláno přes ?."},
        {{true, std::nullopt, "R"}, "Odesláno přes ?. Aplikace ji nepředala (R)."},
        {{true, "App", std::nullopt}, "Odesláno přes App."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels::notificationTest(c.report), c.text);
    EXPECT_EQ(Labels::notificationTest({true, "app", "no permission"}),
              app + " Aplikace ji nepředala (no permission).");
    EXPECT_EQ(Labels::notificationTest({true, "osascript", "timeout"}),
              osascript + " Aplikace ji nepředala (timeout).");
}
