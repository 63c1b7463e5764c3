// What the tray shows for the model's state: the icon's key (badge, eye, red
// mark, count) and the text read out for it, which the tray also shows as its
// tooltip.
#pragma once

#include "core/bot_status.h"
#include "core/date.h"
#include "views/kit/status_icon.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

struct StatusLabel {
    BotStatus status;
    std::int64_t humanReviewCount = 0;
    std::int64_t problemCount = 0;
    // The panel's appearance.
    bool dark = false;

    // The eye and the red mark; an update requirement hides both.
    bool humanReview() const;
    bool problem() const;
    // The running count shown with the icon; 0 shows none.
    std::int64_t count() const;

    StatusIcon::Key iconKey() const;

    // "Tessaline: " and the status text, then the problems text and the
    // human-review text where they apply, joined by ", ": "Tessaline: Chyba:
    // x, 3 problémy u review, 1 MR čeká na lidské review". Only a paused
    // status reads the clock.
    std::string accessibilityLabel(Date now = tessaline::now(),
                                   const Calendar& calendar = Calendar::current()) const;
    // The same joining of texts already made.
    std::string accessibilityLabel(std::string_view statusText, std::string_view problemsText,
                                   std::string_view humanReviewText) const;

    bool operator==(const StatusLabel&) const = default;
};

} // namespace tessaline
