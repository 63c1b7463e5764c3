/*
 * Shows the review now running as a tile with a fixed title, a stage line, a mark for a manual
 * start and a time text. The constructor builds all the parts once; apply() then only changes
 * their texts and visibility, and the getters read the result back from the widgets.
 */
#include "views/detail/progress_tile.h"

#include "core/labels_status.h"
#include "views/detail/detail_support.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/dots.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/tile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaline {

ProgressTile::ProgressTile(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // The gap below belongs to the tile, so it disappears with it when the tile is hidden.
    outer->setContentsMargins(0, 0, 0, 12);
    auto* tile = new Tile(Tone::brand);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new StatusDot(Theme::brand()), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new TextBlock(qtext(std::string(DetailTexts::reviewingNow)));
    title->setTextFont(kitFont(13, QFont::DemiBold));
    title->setInk(Theme::ink());
    column->addWidget(title);
    stage_ = new Caption(QString(), 12, Theme::ink2());
    column->addWidget(stage_);
    row->addLayout(column, 1);
    manual_ = new Chip(qtext(std::string(Labels::manualMark)), Tone::neutral);
    row->addWidget(manual_, 0, Qt::AlignTop);
    since_ = new TextBlock;
    QFont sinceFont = kitFont(12);
    since_->setTextFont(sinceFont);
    since_->setInk(Theme::ink3());
    // The time text is neither wrapped nor shortened; the column with the stage line takes the
    // remaining width.
    since_->setWrapping(false);
    since_->setElideMode(Qt::ElideNone);
    row->addWidget(since_, 0, Qt::AlignTop);
    tile->contentLayout()->addLayout(row);
    outer->addWidget(tile);
    setObjectName(QStringLiteral("progressTile"));
    setAccessibleNameOf(this, qtext(std::string(DetailTexts::reviewingNow)));
}

void ProgressTile::apply(const ProgressPlan& plan) {
    if (stage_->text() != qtext(plan.stageLine)) stage_->setText(qtext(plan.stageLine));
    manual_->setVisible(plan.manual);
    since_->setVisible(plan.since.has_value());
    // A missing time also empties the text, so no old time stays in the hidden label.
    const QString since = plan.since ? qtext(*plan.since) : QString();
    if (since_->text() != since) since_->setText(since);
}

QString ProgressTile::stageLine() const { return stage_->text(); }
// isVisibleTo() ignores whether the tile itself is on screen, so a time that was set is returned
// even while the window is hidden.
QString ProgressTile::since() const { return since_->isVisibleTo(this) ? since_->text() : QString(); }
bool ProgressTile::showsManual() const { return manual_->isVisibleTo(this); }

} // namespace tessaline
