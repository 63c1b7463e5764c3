/*
 * Stacks a capped, scrolling body over a footer and keeps the cap in step with two inputs: the
 * screen height and the footer's laid-out height. The footer's height comes back through its
 * resize events, so a notice that makes the footer taller also lowers what the body is offered.
 * The tab bar and the search note are redrawn from plans and report a pick through tabSelected,
 * leaving the listener to act on it. After changing the content, a caller that needs the body's
 * new height at once calls settle().
 */
#include "views/popover/popover_frame.h"

#include "core/popover_layout.h"
#include "views/kit/captions.h"
#include "views/kit/control_size.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace tessaline {

// ---- PopoverFooter ----

PopoverFooter::PopoverFooter(QWidget* content, QWidget* parent) : QWidget(parent) {
    setControlSize(this, ControlSize::small);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 10, 16, 12);
    stack->setSpacing(6);
    stack->addWidget(content);
    notice_ = new SelectableText({}, this);
    notice_->setFont(kitFont(12));
    notice_->setInk(Theme::badInk());
    notice_->setAccessibleName(QStringLiteral("Chyba"));
    notice_->hide();
    stack->addWidget(notice_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Hiding keeps the old text in the widget, so visibility alone tells whether there is a notice. A
// present but empty string still counts as a notice and is shown.
void PopoverFooter::setNotice(const std::optional<std::string>& notice) {
    if (!notice) {
        notice_->hide();
        return;
    }
    const QString text = QString::fromStdString(*notice);
    // Setting the text only on a change leaves an unchanged notice alone on redraws.
    if (notice_->text() != text) notice_->setText(text);
    notice_->show();
}

// Asks isHidden() rather than isVisible(), so a notice that is set is also reported while the
// popover itself is not on screen.
SelectableText* PopoverFooter::notice() const { return notice_->isHidden() ? nullptr : notice_; }

// The ground goes first and the 1 px line over its top row. Colours are resolved on each paint, so
// a repaint after an appearance change needs no stored state.
void PopoverFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    painter.fillRect(rect(), Theme::sunken().resolve(appearance));
    painter.fillRect(QRect(0, 0, width(), 1), Theme::line().resolve(appearance));
}

// ---- PopoverFrame ----

PopoverFrame::PopoverFrame(double screenHeight, QWidget* content, PopoverFooter* footer, QWidget* parent)
    : QWidget(parent), screenHeight_(screenHeight), footer_(footer) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* inner = new QWidget;
    content_ = new QVBoxLayout(inner);
    content_->setContentsMargins(16, 14, 16, 14);
    content_->setSpacing(0);
    content_->addWidget(content);
    // The footer has no measured height yet, so this first cap uses the preset 44. The event
    // filter replaces it once the footer is resized to a different height.
    body_ = new ScrollWhenTall(bodyMaxHeight(), inner, this);
    body_->setAccessibleName(QStringLiteral("Obsah"));
    stack->addWidget(body_);
    // The caller makes the footer; from here the frame is its Qt parent and deletes it.
    footer_->setParent(this);
    stack->addWidget(footer_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    footer_->installEventFilter(this);
}

double PopoverFrame::bodyMaxHeight() const { return PopoverLayout::maxBodyHeight(screenHeight_, footerHeight_); }

void PopoverFrame::setScreenHeight(double screenHeight) {
    if (screenHeight == screenHeight_) return;
    screenHeight_ = screenHeight;
    updateCap();
}

void PopoverFrame::updateCap() {
    if (body_->maxHeight() != bodyMaxHeight()) body_->setMaxHeight(bodyMaxHeight());
}

// Works from the inside out: nested layouts of the remeasured widgets, then pending layout
// requests, then the content's stack, and last the body and the frame's own layout. An outer size
// taken earlier would be built from stale inner ones.
void PopoverFrame::settle(const std::vector<QWidget*>& remeasured) {
    // Sections just shown and rows just made keep sizes measured while they
    // were hidden; measure their layouts again and answer the requests now.
    for (QWidget* inner : remeasured) {
        // findChildren lists a layout before those nested in it, so walking backwards invalidates
        // the innermost first.
        const auto layouts = inner->findChildren<QLayout*>();
        for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) {
            (*it)->invalidate();
            if (QWidget* owner = (*it)->parentWidget()) owner->updateGeometry();
        }
    }
    // The null receiver delivers the waiting layout requests of all objects in this thread, not
    // just the frame's, so other widgets may be laid out during this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QWidget* inner = body_->widget()) {
        if (QWidget* sections = content_->itemAt(0) ? content_->itemAt(0)->widget() : nullptr) {
            if (sections->layout()) sections->layout()->invalidate();
            sections->updateGeometry();
        }
        content_->invalidate();
        // activate() redoes the stack now instead of waiting for the event loop.
        content_->activate();
        inner->updateGeometry();
    }
    body_->updateGeometry();
    if (layout()) layout()->invalidate();
}

// Only observes: the result comes from the base class, so the footer still handles its own resize.
bool PopoverFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == footer_ && event->type() == QEvent::Resize) {
        const double height = footer_->height();
        // A height of 0 is ignored so that the last usable value stays. If the footer grows from
        // 44 to 70, 70 is stored and the cap recomputed; another resize at 70, say in width only,
        // changes nothing.
        if (height > 0 && height != footerHeight_) {
            footerHeight_ = height;
            updateCap();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- PopoverTabBar ----

PopoverTabBar::PopoverTabBar(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 12, 0, 0);
    stack->setSpacing(0);
    tabs_ = new SegmentedTabs({}, {}, this);
    tabs_->setAccessibleName(QStringLiteral("Karty"));
    stack->addWidget(tabs_);
    // The tab travels through SegmentedTabs as an int in a QVariant; apply() packs it the same
    // way, so both ends must change together.
    connect(tabs_, &SegmentedTabs::selectionChanged, this, [this](const QVariant& tab) {
        emit tabSelected(static_cast<PopoverTab>(tab.toInt()));
    });
}

// Segments are compared with the list last handed over, so the control is refilled only when a
// title, count, dot or other compared part differs.
void PopoverTabBar::apply(const std::vector<TabSegmentPlan>& segments, PopoverTab selection) {
    if (segments != shown_) {
        shown_ = segments;
        QVector<SegmentedTabs::Segment> list;
        for (const auto& segment : segments)
            list.push_back({QVariant(int(segment.tab)), QString::fromStdString(segment.title), segment.count,
                            segment.dot});
        tabs_->setSegments(list);
    }
    if (tabs_->selection() != QVariant(int(selection))) {
        // Without the blocker, a selection set from the plan would come back as tabSelected, as if
        // the user had clicked.
        const QSignalBlocker quiet(tabs_);
        tabs_->setSelection(QVariant(int(selection)));
    }
}

// ---- SearchEmptyNote ----

SearchEmptyNote::SearchEmptyNote(QWidget* parent) : QWidget(parent) {
    setControlSize(this, ControlSize::small);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 12, 0, 0);
    row_->setSpacing(8);
    caption_ = new Caption({}, 12, Theme::ink3(), FontDesign::regular, this);
    caption_->setWrapping(false);
    caption_->setElideMode(Qt::ElideNone);
    row_->addWidget(caption_, 0, Qt::AlignVCenter);
    row_->addStretch(1);
    buttons_ = std::make_unique<KeyedRows<PopoverTab, ThemeButton>>(row_, 1);
}

void SearchEmptyNote::apply(const SearchNotePlan& plan) {
    caption_->setText(QString::fromStdString(plan.text));
    setAccessibleNameOf(caption_, caption_->text());
    buttons_->apply(
        plan.buttons, [](const SearchNotePlan::Button& button) { return button.tab; },
        [this](const SearchNotePlan::Button& button) {
            auto* made = new ThemeButton({}, ThemeButton::Kind::secondary, true);
            // Copied by value because the plan's button does not outlive the drawing. The tab is
            // also the row's key, so a kept button goes on pointing to the right tab while its
            // title may change.
            const PopoverTab tab = button.tab;
            connect(made, &QAbstractButton::clicked, this, [this, tab] { emit tabSelected(tab); });
            return made;
        },
        [](ThemeButton& made, const SearchNotePlan::Button& button) {
            const QString title = QString::fromStdString(button.title);
            if (made.text() != title) made.setText(title);
            setAccessibleNameOf(&made, title);
        });
}

std::vector<ThemeButton*> SearchEmptyNote::buttons() const { return buttons_->rows(); }

} // namespace tessaline
