// The tray icon: the product's mark with a coloured badge for the bot's
// status in the bottom-right corner, an eye in the top-right corner while
// merge requests wait for a human review, the mark in red while review
// problems are open, and the number of running reviews in a pill in the
// top-left corner. Each part is cut out of what lies below it by a transparent
// ring, so the parts stay apart on any panel colour.
#pragma once

#include "core/bot_status.h"
#include "views/kit/appearance.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class QPainter;

namespace tessaline::StatusIcon {

enum class Badge { none, working, paused, stopped, off, limit, error, update };

inline constexpr Badge allBadges[] = {Badge::none, Badge::working, Badge::paused, Badge::stopped,
                                      Badge::off,  Badge::limit,   Badge::error,  Badge::update};

// Off with running jobs shows working; idle shows no badge.
Badge badge(const BotStatus& status);

// The badge's fill (absent for none) and the colour of its glyph.
struct BadgeColors {
    std::optional<QColor> fill;
    QColor glyph;
};
BadgeColors colors(Badge badge, Appearance appearance);

// The colour of the mark: the label colour of the appearance, or red while
// problems are open.
QColor markColor(bool problem, Appearance appearance);

// Counts above this show as "99+".
inline constexpr std::int64_t largestCount = 99;

// What one image shows. `count` is the number in the pill; 0 draws no pill.
struct Key {
    Badge badge = Badge::none;
    bool dark = false;
    bool humanReview = false;
    bool problem = false;
    std::int64_t count = 0;

    bool operator==(const Key&) const = default;
};

// The text of the count pill ("1", "12", "99+"); empty for 0 and below.
QString countText(std::int64_t count);

// The logical side of the tray image; drawn at device pixel ratios 1 and 2.
inline constexpr int side = 22;

// The drawing's layout, in units of a square canvas of `canvasUnits` with the
// origin at the bottom-left corner and y growing upwards.
namespace Layout {
inline constexpr double canvasUnits = 18;
// The mark fills the canvas.
inline constexpr double markX = 0, markY = 0, markSide = 18;
// The badge: a 9 × 9 circle in the bottom-right corner.
inline constexpr double badgeX = 9, badgeY = 0, badgeSide = 9;
// The eye: 9 × 5 in the top-right corner.
inline constexpr double eyeX = 9, eyeY = 13, eyeWidth = 9, eyeHeight = 5;
// The count pill: 8 tall in the top-left corner, at least as wide as tall.
inline constexpr double pillX = 0, pillY = 10, pillHeight = 8;
// Every part is cut out of what lies below by this much on each side.
inline constexpr double cut = 1;
} // namespace Layout

// Where a point of the canvas (in canvas units, y up) lands in an image of
// `pixels` × `pixels` (y down). The one place where the two meet.
QPointF toImage(double x, double y, double pixels);

// One image of `side` × `side` logical pixels at `devicePixelRatio`, in
// premultiplied ARGB.
QImage render(const Key& key, double devicePixelRatio);

// The icon for the key, with its images at ratios 1 and 2; made once per key
// and kept in a bounded cache.
QIcon icon(const Key& key);

// How many icons the cache holds at most, and holds now.
inline constexpr int cacheLimit = 96;
int cachedIcons();

// The symbol drawn as the mark and whether the eye symbol exists.
QString markSymbol();
bool hasEye();

} // namespace tessaline::StatusIcon
