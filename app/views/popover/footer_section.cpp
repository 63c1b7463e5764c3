/*
 * Builds the bottom row of the popover, the menu behind its "…" button, and the tile that offers
 * to end a pause or a stop. What the pause entries and the tile say comes from plan values, while
 * clicks go to the model or the window host. The menu is emptied and filled again before each
 * opening, so an entry added to it from outside does not last; the updater's action is remembered
 * separately for that reason. The tile changes only when apply() hands it a plan, and a click acts
 * on the hold of that plan.
 */
#include "views/popover/footer_section.h"

#include "model/app_model.h"
#include "model/popover/header_plan.h"
#include "views/kit/captions.h"
#include "views/kit/control_size.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/tile.h"
#include "views/popover/top_sections.h"
#include "views/window_host.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QUrl>

namespace tessaline {

namespace {
QString qs(const char* text) { return QString::fromUtf8(text); }
} // namespace

void PauseMenu::addTo(QMenu* menu, AppModel& model, const PauseMenuPlan& plan) {
    // The actions keep this pointer for as long as they exist. Being guarded, it turns null when
    // the model is destroyed, and a late click then does nothing.
    QPointer<AppModel> owner(&model);
    if (plan.resumeTitle) {
        QAction* resume = menu->addAction(QString::fromStdString(*plan.resumeTitle));
        QObject::connect(resume, &QAction::triggered, menu, [owner] {
            if (owner) owner->resume();
        });
        // A plan with a resume title gets that single item and no submenu.
        return;
    }
    QMenu* pause = menu->addMenu(qs(PauseMenuPlan::pauseTitle));
    pause->menuAction()->setToolTip(qs(PauseMenuPlan::pauseHelp));
    // This covers the entries inside the submenu; the tip of the submenu's own item is governed by
    // the same setting on the parent menu.
    pause->setToolTipsVisible(true);
    QObject::connect(pause->addAction(qs(PauseMenuPlan::oneHour)), &QAction::triggered, menu, [owner] {
        if (owner) owner->pause(1);
    });
    QObject::connect(pause->addAction(qs(PauseMenuPlan::fourHours)), &QAction::triggered, menu, [owner] {
        if (owner) owner->pause(4);
    });
    QObject::connect(pause->addAction(qs(PauseMenuPlan::tomorrow)), &QAction::triggered, menu, [owner] {
        if (owner) owner->pauseUntilTomorrow();
    });
}

// ---- MoreActionsMenu ----

MoreActionsMenu::MoreActionsMenu(AppModel& model, WindowHost& host, QWidget* parent)
    : ThemeButton({}, Kind::secondary, true, false, parent), model_(model), host_(host) {
    setAccessibleNameOf(this, qs(FooterTexts::moreActions));
    setPlainHelp(this, qs(FooterTexts::moreActions));
    menu_ = new QMenu(this);
    menu_->setToolTipsVisible(true);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The point (0, height) is the button's lower left corner, so the menu opens right below
        // it.
        rebuild()->popup(mapToGlobal(QPoint(0, height())));
    });
    // Filled from the start, so its items can be read (and reached) before
    // the first opening; every opening fills it again from the model.
    rebuild();
}

void MoreActionsMenu::setUpdateAction(QAction* action) {
    // The pointer is guarded: once the action is deleted elsewhere, or null is passed here, the
    // next rebuild leaves the item out.
    update_ = action;
    rebuild();
}

QMenu* MoreActionsMenu::rebuild() {
    // Actions the menu owns are deleted here. One owned elsewhere is only taken out, which is why
    // the updater's action can be added again below.
    menu_->clear();
    // clear() leaves the submenu widgets behind as children, so without this line each rebuild
    // while not paused would add one more. Deletion waits for the event loop, in case a submenu is
    // still handling an event.
    for (QMenu* old : menu_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    // Set on each rebuild, so a change of appearance since the last opening is picked up.
    menu_->setPalette(kitPalette(currentAppearance()));
    PauseMenu::addTo(menu_, model_, PausePlan::menu(model_.state(), now(), Calendar::current()));
    menu_->addSeparator();
    connect(menu_->addAction(qs(FooterTexts::openArchive)), &QAction::triggered, this,
            [this] { model_.openArchiveRoot(); });
    connect(menu_->addAction(qs(FooterTexts::environmentCheck)), &QAction::triggered, this,
            [this] { host_.showOnboarding(); });
    if (update_) menu_->addAction(update_);
    return menu_;
}

// The button has no text to measure, so its size follows from the face height: a face 24 high
// would give 34 by 25.
QSize MoreActionsMenu::sizeHint() const { return {int(faceHeight(true)) + 10, int(faceHeight(true)) + 1}; }

void MoreActionsMenu::paintEvent(QPaintEvent* event) {
    ThemeButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A new painter starts at full opacity, so the glyph has to be dimmed separately from the
    // face.
    painter.setOpacity(dimmedOpacity(isEnabled()));
    const QRectF face = faceRect();
    // Half of 14 is 7, which centres the glyph: a face centred at x = 17 puts it between 10 and
    // 24.
    const QRectF glyph(face.center().x() - 7, face.center().y() - 7, 14, 14);
    paintSymbol(painter, glyph, QStringLiteral("ellipsis"), Theme::ink().resolve(currentAppearance()));
}

// ---- FooterSection ----

FooterSection::FooterSection(AppModel& model, WindowHost& host, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SettingsButton(host, this));
    auto* log = new ThemeButton(qs(FooterTexts::openLog), ThemeButton::Kind::secondary, true, false, this);
    setAccessibleNameOf(log, log->text());
    // The model is also the context object, so the connection ends with it and the captured
    // reference is not used afterwards.
    connect(log, &QAbstractButton::clicked, &model, [&model] { model.openLog(); });
    row->addWidget(log);
    more_ = new MoreActionsMenu(model, host, this);
    row->addWidget(more_);
    // The stretch takes the spare width and pushes the quit button to the far end.
    row->addStretch(1);
    row->addWidget(new QuitButton(model, host, this));
}

// ---- Pause ----

PauseTile::PauseTile(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tile = new Tile(Tone::neutral, this);
    outer->addWidget(tile);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    icon_ = new SymbolImage({}, 14, Theme::ink3(), tile);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    text_ = new InlineMarkdownText({}, 13, QFont::Normal, Theme::ink(), tile);
    // What the tile says is read with it, not a stop of its own: the button is.
    text_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    button_ = new ThemeButton({}, ThemeButton::Kind::primary, true, false, tile);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    tile->contentLayout()->addLayout(row);
    // The tile knows nothing of the model; it passes the click on and its owner decides what it
    // means.
    connect(button_, &QAbstractButton::clicked, this, &PauseTile::triggered);
}

void PauseTile::apply(const PauseTilePlan& plan) {
    icon_->setSymbol(QString::fromStdString(plan.icon));
    const QString text = QString::fromStdString(plan.text);
    if (text_->markdown() != text) text_->setMarkdownText(text);
    button_->setText(QString::fromStdString(plan.button));
    setAccessibleNameOf(button_, button_->text());
}

PauseSection::PauseSection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new SectionLabel(QStringLiteral("Pauza"), nullptr, this));
    tile_ = new PauseTile(this);
    stack->addWidget(tile_);
    tile_->text()->setLinkHandler(
        [this](const QUrl& url) { model_.openReviewLink(url.toString(QUrl::FullyEncoded).toStdString()); });
    connect(tile_, &PauseTile::triggered, this, [this] {
        // There is no hold before the first apply(), or when the plan carries none, and the click
        // is then ignored.
        if (!hold_) return;
        // Starting a stopped bot records that the user wants it running.
        if (hold_->kind == PauseHold::Kind::stopped) model_.switchBot(true);
        else model_.resume();
    });
}

// Computed afresh at each call without touching hold_, so asking here does not change what a click
// on the tile does.
std::optional<PauseHold> PauseSection::hold(const AppModel& model) {
    return PausePlan::hold(model.state(), model.pendingStop().has_value(), now());
}

void PauseSection::apply(const PauseTilePlan& plan) {
    // Stored together with what is displayed, so the button does what the tile says even if the
    // model has moved on since.
    hold_ = plan.hold;
    tile_->apply(plan);
}

} // namespace tessaline
