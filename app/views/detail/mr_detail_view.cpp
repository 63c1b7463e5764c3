/*
 * Draws the detail window from a plan worked out from the model. A model change schedules one
 * refresh(), which computes the plan, brings the page for its state to the front and hands the
 * content plan down to the header, progress tile, review pane and history. The nothing, loading
 * and failure pages are made once with the view, while the content page is made on demand and
 * dropped when the merge request or the state changes. A timer calls the same refresh() while the
 * view is shown. Clicks go the other way: the history asks for a run's log, and the retry button
 * calls the model.
 */
#include "views/detail/mr_detail_view.h"

#include "model/app_model.h"
#include "views/detail/detail_header.h"
#include "views/detail/detail_support.h"
#include "views/detail/history_section.h"
#include "views/detail/progress_tile.h"
#include "views/detail/review_pane.h"
#include "views/detail/run_log_sheet.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/reading_order.h"
#include "views/kit/theme_button.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessaline {

// ---- Failure ----

DetailFailure::DetailFailure(AppModel& model, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), 22, Theme::warn()), 0,
                      Qt::AlignHCenter);
    auto* title = new TextBlock(qtext(std::string(DetailTexts::failureTitle)));
    title->setTextFont(kitFont(14, QFont::DemiBold));
    title->setInk(Theme::ink());
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(title);
    auto* message = new SelectableText;
    message->setFont(kitFont(12));
    message->setInk(Theme::badInk());
    message->setAlignment(Qt::AlignHCenter);
    message->setObjectName(QStringLiteral("failureMessage"));
    message_ = message;
    layout->addWidget(message);
    retry_ = new ThemeButton(qtext(std::string(DetailTexts::retry)), ThemeButton::Kind::secondary);
    retry_->setObjectName(QStringLiteral("retryButton"));
    layout->addWidget(retry_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    AppModel* owner = &model;
    // This widget is the connection's context, so the connection ends with it; the model has to
    // outlive the widget.
    connect(retry_, &QAbstractButton::clicked, this, [owner] { owner->retryDetail(); });
    setObjectName(QStringLiteral("detailFailure"));
}

void DetailFailure::setMessage(const std::string& message) {
    // The header knows this member only as a QWidget; the cast holds as long as the constructor
    // stores a SelectableText in it.
    auto* label = static_cast<SelectableText*>(message_);
    // refresh() comes here again at every model change and clock tick while the failure is shown,
    // so an unchanged text is not set again.
    if (label->text() != qtext(message)) label->setText(qtext(message));
    setAccessibleNameOf(label, qtext(message));
}

QString DetailFailure::message() const { return static_cast<SelectableText*>(message_)->text(); }

// ---- Content ----

DetailContent::DetailContent(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new DetailHeader(model);
    layout->addWidget(header_);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("detailScroll"));
    // Tab goes to what the page holds (the page follows it), not to the page.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always there, the page's width does not depend on its height, so growing
    // content does not wrap its texts anew.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(0);
    progress_ = new ProgressTile;
    progress_->hide();
    stack->addWidget(progress_);
    pane_ = new ReviewPaneView(model);
    stack->addWidget(pane_);
    history_ = new HistorySection(model);
    history_->showLog = [this](const std::string& runId, std::size_t position) { showLog(runId, position); };
    stack->addWidget(history_);
    stack->addStretch(1);
    // setWidget() turns the page's background filling on, so the call that turns it off has to
    // come after this one.
    scroll_->setWidget(page);
    // The scroll area paints its page in the palette; the window's own ground
    // shows through instead, in either appearance.
    page->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
    setObjectName(QStringLiteral("detailContent"));
}

void DetailContent::apply(const ContentPlan& plan) {
    header_->apply(plan.header);
    // A hidden tile keeps its last texts; they are replaced by the next plan that has progress.
    progress_->setVisible(plan.progress.has_value());
    if (plan.progress) progress_->apply(*plan.progress);
    pane_->apply(plan.pane);
    history_->apply(plan.history);
}

void DetailContent::showLog(const std::string& runId, std::size_t position) {
    const auto& detail = model_.detail();
    if (!detail || !detail->data) return;
    const auto& runs = detail->data->runs;
    // The run at its place; the first with its id should the runs have
    // changed since the row was drawn.
    const MergeRequestRun* shown = nullptr;
    // The position tells apart runs that share an id, and the id check catches a stale position. A
    // row drawn for run "a" at 2 finds another run there once a newer one is put in front; the
    // search below then finds "a" at 3.
    if (position < runs.size() && runs[position].id == runId) shown = &runs[position];
    for (std::size_t i = 0; !shown && i < runs.size(); ++i)
        if (runs[i].id == runId) shown = &runs[i];
    if (!shown) return;
    // sheet_ holds one sheet, so the open one is closed before the pointer is overwritten.
    closeLog();
    // The sheet is opened on the window, not on this widget, so dropping the content does not
    // close it by itself; refresh() calls closeLog() for that.
    sheet_ = new RunLogSheet(model_, *shown, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void DetailContent::closeLog() {
    // sheet_ is a QPointer and turns null when the closed sheet is deleted, so calling this with
    // no sheet open does nothing.
    if (sheet_) sheet_->reject();
}

// ---- Root ----

namespace {

// Builds a page whose caption, with an optional spinner above it, is held in the middle by equal
// stretches. The page has no parent yet; the stacked layout it is added to takes it over.
QWidget* centredCaption(const QString& text, bool spinner) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addStretch(1);
    if (spinner) layout->addWidget(new Spinner(16), 0, Qt::AlignHCenter);
    auto* caption = new Caption(text, 12, Theme::ink3());
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setAccessibleNameOf(caption, text);
    layout->addWidget(caption);
    layout->addStretch(1);
    return page;
}

} // namespace

MRDetailView::MRDetailView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setMinimumSize(480, 420);
    stack_ = new QStackedLayout(this);
    nothing_ = centredCaption(qtext(std::string(DetailTexts::nothingShown)), false);
    nothing_->setObjectName(QStringLiteral("detailNothing"));
    loading_ = centredCaption(qtext(std::string(DetailTexts::loading)), true);
    loading_->setObjectName(QStringLiteral("detailLoading"));
    failure_ = new DetailFailure(model);
    stack_->addWidget(nothing_);
    stack_->addWidget(loading_);
    stack_->addWidget(failure_);
    // Goes through schedule(), not straight to refresh(), so a burst of changes costs one drawing.
    connect(&model, &AppModel::changed, this, &MRDetailView::schedule);
    clock_.setInterval(timeRefreshMs);
    connect(&clock_, &QTimer::timeout, this, &MRDetailView::refresh);
    setObjectName(QStringLiteral("mrDetailView"));
    setAccessibleName(QStringLiteral("Detail MR"));
    keepReadingOrder(this);
    // Picks the first page at once, without waiting for a model change; the clock stays stopped
    // until showEvent().
    refresh();
}

QWidget* MRDetailView::create(AppModel& model, QWidget* parent) { return new MRDetailView(model, parent); }

void MRDetailView::schedule() {
    // Three changes in one turn give one refresh: the first posts the timer, the other two return
    // here.
    if (scheduled_) return;
    scheduled_ = true;
    // Every change of one turn of the event loop is drawn once.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so a change signalled during the drawing schedules another one
        // and is not lost.
        scheduled_ = false;
        refresh();
    });
}

void MRDetailView::refresh() {
    const DetailPlan plan = planDetail(DetailInputs::of(model_));
    kind_ = plan.kind;
    switch (plan.kind) {
    case DetailStateKind::nothing: stack_->setCurrentWidget(nothing_); break;
    case DetailStateKind::loading: stack_->setCurrentWidget(loading_); break;
    case DetailStateKind::failure:
        failure_->setMessage(plan.failureMessage);
        stack_->setCurrentWidget(failure_);
        break;
    case DetailStateKind::content: {
        // Another merge request starts from a fresh content (and closes the
        // log sheet of the one before).
        const MergeRequestRef ref = model_.detail()->ref;
        // The page is kept while the merge request stays the same, which keeps its scroll position
        // and widgets through updates.
        if (content_ && contentRef_ != ref) {
            content_->closeLog();
            stack_->removeWidget(content_);
            // Deletion waits for the event loop, so a handler of the old page that is still
            // running keeps its object. The pointer is cleared at once, which makes the next block
            // build a new page.
            content_->deleteLater();
            content_ = nullptr;
        }
        if (!content_) {
            content_ = new DetailContent(model_);
            stack_->addWidget(content_);
            contentRef_ = ref;
        }
        // The page is filled before it comes to the front, so a new one is not shown empty.
        content_->apply(*plan.content);
        stack_->setCurrentWidget(content_);
        break;
    }
    }
    // Leaving the content drops it, with its log sheet.
    if (plan.kind != DetailStateKind::content && content_) {
        // The switch above has already brought another page to the front, so removing this one
        // does not make the stack choose a page itself.
        content_->closeLog();
        stack_->removeWidget(content_);
        content_->deleteLater();
        content_ = nullptr;
        // Set and cleared together with content_, so the reference always names the merge request
        // of the existing page.
        contentRef_.reset();
    }
}

void MRDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The clock stood still while the view was hidden, so the time texts are brought up to date
    // before it starts again.
    refresh();
    clock_.start();
}

void MRDetailView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    clock_.stop();
}

void MRDetailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is resolved at each painting, so a repaint after a change of appearance uses the
    // new one. This ground shows through the scroll area, which paints none.
    painter.fillRect(rect(), Theme::background().resolve(currentAppearance()));
}

} // namespace tessaline
