#include "views/popover/menu_view.h"

#include "core/labels_search.h"
#include "core/manual_review.h"
#include "model/app_model.h"
#include "model/popover/header_plan.h"
#include "model/popover/popover_screen.h"
#include "model/popover/stored_run_filter.h"
#include "views/kit/fields.h"
#include "views/kit/outside_text.h"
#include "views/kit/reading_order.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/theme.h"
#include "views/kit/window_placement.h"
#include "views/popover/footer_section.h"
#include "views/popover/popover_frame.h"
#include "views/popover/top_sections.h"
#include "views/window_host.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace tessaline {

namespace {

// Calls back when a watched widget is shown or hidden.
class ShowHideWatcher : public QObject {
public:
    ShowHideWatcher(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

std::optional<double> visibleHeight(QScreen* screen) {
    if (const auto area = availableArea(screen)) return double(area->height());
    return std::nullopt;
}

// The height the popover's window leaves its content on the screen: the
// screen's less the window's frame, where a window manager frames it.
std::optional<double> roomOn(const QWidget& window, QScreen* screen) {
    if (const auto room = roomHeight(window, screen)) return double(*room);
    return std::nullopt;
}

// Calls back when the window system moves, resizes or exposes the watched
// window: a window manager framing it does one of these, and the frame takes
// room too.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

// The kinds plugged from outside, in body order.
constexpr PopoverSection pluggable[] = {PopoverSection::problems, PopoverSection::jobs, PopoverSection::humanReview,
                                        PopoverSection::watch,    PopoverSection::usage, PopoverSection::review,
                                        PopoverSection::runs,     PopoverSection::queue, PopoverSection::rereview};

QWidget* slotHolder(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return holder;
}

} // namespace

MenuView::MenuView(AppModel& model, WindowHost& host, QWidget* parent)
    : QWidget(parent), model_(model), host_(host), stored_(StoredRunFilter::of(model)),
      screenHeight_(PopoverScreen::height(visibleHeight(QGuiApplication::primaryScreen()))) {
    setFixedWidth(width);
    setAccessibleName(QStringLiteral("Tessaline"));
    // Rows made, moved and shown keep the keyboard's way in reading order.
    keepReadingOrder(this);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The window takes the height of the content's size hint (the fitter sets
    // it); the layout does not impose a taller minimum of its own.
    stack->setSizeConstraint(QLayout::SetNoConstraint);

    // ---- The normal popover ----
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    header_ = new HeaderSection(model_, content);
    body->addWidget(header_);
    holders_[PopoverSection::header] = header_;
    pendingStop_ = new PendingStopSection(model_, content);
    body->addWidget(pendingStop_);
    holders_[PopoverSection::pendingStop] = pendingStop_;
    auto* searchBox = new QWidget(content);
    auto* searchRow = new QVBoxLayout(searchBox);
    searchRow->setContentsMargins(0, 12, 0, 0);
    search_ = new SearchField(QString::fromUtf8(Labels::searchPrompt.data(), qsizetype(Labels::searchPrompt.size())),
                              searchBox);
    setAccessibleNameOf(search_, search_->editor()->placeholderText());
    setAccessibleNameOf(search_->editor(), search_->editor()->placeholderText());
    searchRow->addWidget(search_);
    body->addWidget(searchBox);
    holders_[PopoverSection::search] = searchBox;
    auto addHolder = [&](PopoverSection kind) {
        QWidget* holder = slotHolder(content);
        body->addWidget(holder);
        holders_[kind] = holder;
    };
    addHolder(PopoverSection::problems);
    tabBar_ = new PopoverTabBar(content);
    body->addWidget(tabBar_);
    holders_[PopoverSection::tabBar] = tabBar_;
    note_ = new SearchEmptyNote(content);
    body->addWidget(note_);
    holders_[PopoverSection::searchEmptyNote] = note_;
    for (PopoverSection kind : {PopoverSection::jobs, PopoverSection::humanReview, PopoverSection::watch,
                                PopoverSection::usage})
        addHolder(kind);
    pause_ = new PauseSection(model_, content);
    body->addWidget(pause_);
    holders_[PopoverSection::pause] = pause_;
    for (PopoverSection kind : {PopoverSection::runs, PopoverSection::queue, PopoverSection::rereview,
                                PopoverSection::review})
        addHolder(kind);
    footer_ = new FooterSection(model_, host_);
    frame_ = new PopoverFrame(screenHeight_, content, new PopoverFooter(footer_), this);
    stack->addWidget(frame_);

    // ---- The update screen ----
    update_ = new UpdateRequiredSection;
    updateFrame_ = new PopoverFrame(screenHeight_, update_, new PopoverFooter(new UpdateRequiredFooter(model_, host_)),
                                    this);
    holders_[PopoverSection::updateRequired] = updateFrame_;
    // The bodies are always as wide as the popover, so their heights are
    // measured at that width from the start.
    frame_->body()->setFixedWidth(width);
    updateFrame_->body()->setFixedWidth(width);
    updateFrame_->hide();
    stack->addWidget(updateFrame_);
    stack->addStretch(1);

    for (auto& [kind, widget] : holders_) {
        if (kind != PopoverSection::updateRequired) widget->hide();
    }

    connect(&model_, &AppModel::changed, this, &MenuView::scheduleRefresh);
    connect(&stored_, &StoredRunFilter::changed, this, &MenuView::scheduleRefresh);
    connect(search_, &SearchField::textChanged, this, [this](const QString& text) {
        if (text == searchText_) return;
        searchText_ = text;
        scheduleRefresh();
    });
    connect(tabBar_, &PopoverTabBar::tabSelected, this, &MenuView::selectTab);
    connect(note_, &SearchEmptyNote::tabSelected, this, &MenuView::selectTab);
    refreshNow();
}

MenuView::~MenuView() = default;

QWidget* MenuView::holder(PopoverSection kind) const {
    auto found = holders_.find(kind);
    return found == holders_.end() ? nullptr : found->second;
}

void MenuView::setSectionWidget(PopoverSection kind, QWidget* widget) {
    if (std::find(std::begin(pluggable), std::end(pluggable), kind) == std::end(pluggable)) return;
    QWidget* place = holder(kind);
    if (plugged_[kind] == widget) return;
    if (auto old = plugged_[kind]) {
        place->layout()->removeWidget(old);
        old->deleteLater();
    }
    plugged_[kind] = widget;
    if (widget) {
        place->layout()->addWidget(widget);
        widget->show();
    }
    scheduleRefresh();
}

QWidget* MenuView::sectionWidget(PopoverSection kind) const {
    auto found = plugged_.find(kind);
    return found == plugged_.end() ? nullptr : found->second.data();
}

void MenuView::setUpdaterViews(QWidget* headerNote, QWidget* updateScreenNote, QWidget* updateNowButton,
                               QAction* checkForUpdates) {
    // The notes show and hide with the updater, not with the plan: measure
    // everything again when they do.
    auto* watcher = new ShowHideWatcher(this, [this] {
        remeasure_ = true;
        scheduleRefresh();
    });
    for (QWidget* note : {headerNote, updateScreenNote})
        if (note) note->installEventFilter(watcher);
    header_->setPostponedUpdateNote(headerNote);
    update_->setPostponedUpdateNote(updateScreenNote);
    update_->setUpdateNowButton(updateNowButton);
    if (checkForUpdates) footer_->moreActions()->setUpdateAction(checkForUpdates);
}

std::vector<PopoverSection> MenuView::shownSections() const { return plan_.sections; }

PopoverTab MenuView::tab() const { return stored_.tab(); }

void MenuView::selectTab(PopoverTab tab) {
    stored_.setTab(tab);
    scheduleRefresh();
}

void MenuView::setSearchText(const QString& text) {
    if (search_->text() != text) search_->setText(text);
    if (searchText_ != text) {
        searchText_ = text;
        scheduleRefresh();
    }
}

void MenuView::setScreenHeight(double height) {
    if (height == screenHeight_) return;
    screenHeight_ = height;
    frame_->setScreenHeight(height);
    updateFrame_->setScreenHeight(height);
}

void MenuView::scheduleRefresh() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &MenuView::refreshNow, Qt::QueuedConnection);
}

void MenuView::refreshNow() {
    pending_ = false;
    ++redraws_;
    const Date wallNow = now();
    const Calendar calendar = Calendar::current();
    PopoverPlan plan = PopoverPlan::make(model_, stored_.tab(), searchText_.toStdString(), stored_, wallNow, calendar,
                                         searchMemory_, &tallies_, std::move(plan_.lists.rereviews));

    const bool updating = plan.updateRequired.has_value();
    // What was hidden until now is measured again once shown: all of it at
    // the first redraw and when the updater's notes came or went, else the
    // sections just shown.
    PopoverFrame* shownFrame = updating ? updateFrame_ : frame_;
    const bool whole = redraws_ == 1 || std::exchange(remeasure_, false) || shownFrame->isHidden();
    std::vector<QWidget*> remeasured;
    if (whole) remeasured.push_back(shownFrame->body()->widget());
    updateFrame_->setVisible(updating);
    frame_->setVisible(!updating);
    if (updating) {
        const ProjectScope scope = model_.projectScope();
        const bool jobs = !model_.reviews().runningJobs(model_.state(), scope).empty();
        update_->apply(UpdateRequiredPlan::make(*plan.updateRequired, model_.botVersion(), jobs));
        updateFrame_->footer()->setNotice(model_.notice());
    } else {
        std::set<PopoverSection> shown(plan.sections.begin(), plan.sections.end());
        header_->apply(HeaderPlan::make(model_, wallNow, calendar));
        if (const auto stop = model_.pendingStop()) {
            pendingStop_->apply(PendingStopPlan::make(*stop == AppModel::PendingStop::quit, model_.busyMergeRequests(),
                                                      model_.startedElsewhere(), model_.toggling(),
                                                      model_.stateReadFailed()));
        }
        tabBar_->apply(plan.segments, plan.tab);
        if (plan.searchNote) note_->apply(*plan.searchNote);
        if (plan.pause) pause_->apply(PausePlan::tile(*plan.pause, wallNow, calendar));
        for (auto& [kind, widget] : holders_) {
            if (kind == PopoverSection::updateRequired) continue;
            const bool visible = shown.count(kind) > 0;
            if (widget->isVisibleTo(widget->parentWidget()) == visible) continue;
            widget->setVisible(visible);
            if (visible && !whole) remeasured.push_back(widget);
        }
        const PopoverContext context{model_, stored_, wallNow, calendar};
        for (auto& [kind, widget] : plugged_) {
            if (!widget || !shown.count(kind)) continue;
            if (auto* section = dynamic_cast<PopoverSectionView*>(widget.data())) section->apply(plan, context);
        }
        frame_->footer()->setNotice(model_.notice());
    }
    shownFrame->settle(remeasured);
    plan_ = std::move(plan);
    // The queue report is the model's own, valid only while it is shown: the
    // plan kept for later does not point at it.
    plan_.lists.queue.reset();
    emit redrawn();
}

void MenuView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel().resolve(currentAppearance()));
}

void MenuView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        const bool active = isActiveWindow();
        // The search is cleared whenever the popover stops being the active window.
        if (wasActive_ && !active) setSearchText(QString());
        wasActive_ = active;
    }
    QWidget::changeEvent(event);
}

void MenuView::hideEvent(QHideEvent* event) {
    // A popover that goes (it is hidden before any change of activation
    // reaches it) takes its search along, however it went.
    setSearchText(QString());
    wasActive_ = false;
    QWidget::hideEvent(event);
    // The popover closes: the last visit of the runs tab is written now.
    stored_.saveSeenAt();
}

void MenuView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followScreen();
    // The user looks at the switch: a tool that could not tell is asked
    // again, the cause may have been mended meanwhile.
    model_.refreshAgentIfUnknown();
}

void MenuView::followScreen() {
    QWindow* window = this->window()->windowHandle();
    if (!window) return;
    if (followedWindow_ != window) {
        // Only the window the view is in now tells its screen and its frame.
        if (followedWindow_) {
            disconnect(followedWindow_, nullptr, this, nullptr);
            if (frameWatcher_) followedWindow_->removeEventFilter(frameWatcher_);
        }
        followedWindow_ = window;
        connect(window, &QWindow::screenChanged, this, &MenuView::takeScreen);
        if (!frameWatcher_) {
            frameWatcher_ = new FrameWatcher(this, [this] {
                // Once the window has taken the change in.
                QMetaObject::invokeMethod(
                    this, [this] { takeScreen(followedScreen_); }, Qt::QueuedConnection);
            });
            frameWatcher_->setObjectName(QStringLiteral("menuFrameWatcher"));
        }
        window->installEventFilter(frameWatcher_);
    }
    takeScreen(window->screen());
}

void MenuView::takeScreen(QScreen* screen) {
    // Without a screen nothing changes.
    if (!screen) return;
    if (followedScreen_ != screen) {
        if (followedScreen_) disconnect(followedScreen_, nullptr, this, nullptr);
        followedScreen_ = screen;
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { takeScreen(followedScreen_); });
    }
    setScreenHeight(PopoverScreen::height(roomOn(*window(), screen)));
}

} // namespace tessaline
