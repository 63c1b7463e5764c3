/*
 * Turns the given forge string into its label and shows that as a neutral, regular-sized chip.
 */
#include "views/kit/forge_badge.h"

#include "core/forge.h"

namespace tessaline {

ForgeBadge::ForgeBadge(const QString& forge, QWidget* parent)
    : Chip(QString::fromStdString(forgeLabel(forge.toStdString())), Tone::neutral, false, false, ChipSize::regular,
           parent) {}

} // namespace tessaline
