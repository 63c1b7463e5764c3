// The forge of a merge request as a neutral chip: "GitLab", "GitHub",
// "Bitbucket", or the bot's text unchanged.
#pragma once

#include "views/kit/chips.h"

namespace tessaline {

class ForgeBadge : public Chip {
    Q_OBJECT
public:
    explicit ForgeBadge(const QString& forge, QWidget* parent = nullptr);
};

} // namespace tessaline
