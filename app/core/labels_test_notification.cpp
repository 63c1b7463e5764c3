/*
 * Words the outcome of a test notification: a failed delivery returns at once with its reason, a
 * delivered one gets advice that depends on the channel in via. Another channel is named as
 * reported, a missing one as "?".
 */
#include "core/labels_test_notification.h"

#include "core/labels.h"

namespace tessaline::Labels {

std::string notificationTest(const NotificationTestReport& report) {
    if (!report.delivered) {
        const std::string reason = report.reason.value_or("žádný notifikátor ji nevzal");
        return leadIn("Notifikace se neodeslala", reason) + ".";
    }
    std::string text;
    if (report.via == "app")
        text = "Odesláno pod jménem Tessaline. Když se nic neukázalo, zkontroluj režim Soustředění a styl "
               "upozornění v Nastavení systému → Oznámení → Tessaline.";
    else if (report.via == "osascript")
        text =
            "Odesláno přes osascript, tedy jménem Script Editoru. Když se nic neukázalo, povol oznámení pro "
            "Script Editor v Nastavení systému → Oznámení.";
    else
        text = "Odesláno přes " + report.via.value_or("?") + ".";
    // A reason can accompany a delivery too; it then tells why the app did not pass the
    // notification on.
    if (report.reason) text += " " + bracketed("Aplikace ji nepředala", *report.reason) + ".";
    return text;
}

} // namespace tessaline::Labels
