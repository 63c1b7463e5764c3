/*
 * Turns a pane plan into visible cards and keeps them in step with later plans.
 * `ReviewPaneView::apply` looks at which alternative the plan holds, refreshes the current card if
 * it still fits, and otherwise swaps in a new one. Each card constructor builds its widgets once,
 * mostly empty, and ends by calling the card's own `apply`, so first fill and refresh share one
 * path. `ReviewCard::apply` compares the new plan with the stored one and rebuilds only the parts
 * that differ. Colours are resolved while painting, so the surfaces hold no appearance of their
 * own.
 */
#include "views/detail/review_pane.h"

#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/detail/publish_section.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/lazy_column.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace tessaline {

namespace {

// Empties a layout but leaves the layout itself in place for refilling. `takeAt(0)` shifts the
// remaining items down, so the loop ends when it returns null. Widgets are hidden at once because
// `deleteLater` waits for the event loop, and until then they would still be drawn beside their
// replacements.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater(), widget->hide();
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            delete inner;
        }
        delete item;
    }
}

// A rule of 1 px in the line colour.
class Rule : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up on each paint, so a repaint after an appearance change is enough
        // to update it.
        painter.fillRect(rect(), Theme::line().resolve(currentAppearance()));
    }
};

// A sunken box around the raw text.
class SunkenBox : public QWidget {
public:
    SunkenBox() {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Appearance appearance = currentAppearance();
        paintSurface(painter, QRectF(rect()), Theme::sunken().resolve(appearance), Theme::line().resolve(appearance),
                     10, false, appearance);
    }
};

// Title for the two cards that have no markdown heading. It is written once at construction; their
// `apply` methods do not touch it.
TextBlock* cardTitle(const QString& text) {
    auto* title = new TextBlock(text);
    title->setTextFont(kitFont(15, QFont::Bold));
    title->setInk(Theme::ink());
    setAccessibleNameOf(title, text);
    return title;
}

} // namespace

// ---- Surface ----

ReviewSurface::ReviewSurface(QWidget* parent) : QWidget(parent) {
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(16, 16, 16, 17); // one more below for the lip
    content_->setSpacing(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ReviewSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    // The fill stops one pixel above the widget's bottom edge. At a height of 100 it is 99 high,
    // so the bottom margin of 17 leaves 16 inside the fill, equal to the other sides.
    paintSurface(painter, QRectF(0, 0, width(), height() - 1), Theme::reviewNote().resolve(appearance),
                 Theme::line().resolve(appearance), 14, true, appearance);
}

// ---- Verdict ----

VerdictRow::VerdictRow(const VerdictPlan& plan, const LinkHandler& links, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new Rule);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Without a chip in the plan `chip_` stays null, so callers of `chip()` must check it.
    if (plan.chip) {
        chip_ = new Chip(qtext(plan.chip->text), kitTone(plan.chip->tone), plan.chip->dot, false, ChipSize::large);
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
    // One of the two branches takes up the spare width, which keeps the chip at the left edge even
    // when there is no text.
    if (!plan.text.empty()) row->addWidget(makeMarkdown(plan.text, 13.5, QFont::Normal, Theme::ink(), links), 1);
    else row->addStretch(1);
    layout->addLayout(row);
    setObjectName(QStringLiteral("verdictRow"));
}

// ---- Review card ----

ReviewCard::ReviewCard(AppModel& model, const ReviewCardPlan& plan, QWidget* parent)
    : ReviewSurface(parent), model_(model) {
    AppModel* owner = &model;
    // Must be set before `apply` runs at the end of the constructor, since the heading, body and
    // verdict all receive this handler. It holds a plain pointer to the model, so the model has to
    // outlive the card.
    links_ = [owner](const QUrl& url) { owner->openReviewLink(url.toString(QUrl::FullyEncoded).toStdString()); };
    QVBoxLayout* layout = contentLayout();
    heading_ = new InlineMarkdownText(QString(), 15, QFont::Bold, Theme::ink());
    heading_->setLinkHandler(links_);
    layout->addWidget(heading_);
    runLine_ = new Caption(QString(), 11.5, Theme::ink3());
    layout->addWidget(runLine_);
    notes_ = new QWidget;
    auto* notes = new QVBoxLayout(notes_);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(10);
    layout->addWidget(notes_);
    // An empty layout that reserves the place between notes and body. The publish section can come
    // and go later without any index being worked out.
    publishSlot_ = new QVBoxLayout;
    publishSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(publishSlot_);
    body_ = new LazyColumn(10);
    body_->setObjectName(QStringLiteral("reviewBody"));
    layout->addWidget(body_);
    verdict_ = new QWidget;
    auto* verdict = new QVBoxLayout(verdict_);
    verdict->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(verdict_);
    auto* rawRow = new QHBoxLayout;
    rawRow->setContentsMargins(0, 4, 0, 0);
    rawButton_ = new ThemeButton(qtext(std::string(ReviewTexts::showRaw)), ThemeButton::Kind::secondary, true);
    rawButton_->setObjectName(QStringLiteral("rawButton"));
    rawRow->addWidget(rawButton_);
    rawRow->addStretch(1);
    layout->addLayout(rawRow);
    rawHolder_ = new SunkenBox;
    auto* rawLayout = new QVBoxLayout(rawHolder_);
    rawLayout->setContentsMargins(10, 10, 10, 10);
    raw_ = new PlainTextBox(QString(), 11.5, Theme::ink());
    raw_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long review scrolls inside its box instead of growing the window's page.
    raw_->setMaxContentHeight(420);
    raw_->setAccessibleName(QStringLiteral("Surový text review"));
    rawLayout->addWidget(raw_);
    // Matches the initial `showsRaw_` of false; the box has no text until it is first opened.
    rawHolder_->hide();
    layout->addWidget(rawHolder_);
    connect(rawButton_, &QAbstractButton::clicked, this, [this] { setShowsRaw(!showsRaw_); });
    setObjectName(QStringLiteral("reviewCard"));
    // Comes last because `apply` writes to every widget created above.
    apply(plan);
}

// The raw text is loaded only on opening, from the stored plan. While the box is closed `apply`
// does not update it, so skipping the load here would show old text.
void ReviewCard::setShowsRaw(bool shows) {
    showsRaw_ = shows;
    const QString title = qtext(std::string(shows ? ReviewTexts::hideRaw : ReviewTexts::showRaw));
    rawButton_->setText(title);
    setAccessibleNameOf(rawButton_, title);
    // The two titles can differ in width, so the layout is asked to measure the button again.
    rawButton_->updateGeometry();
    if (shows) raw_->setBoxText(qtext(plan_.rawText));
    rawHolder_->setVisible(shows);
}

// Reads `plan_`, not an argument, so the new plan must be stored before this is called. The same
// holds for the other two rebuild methods.
void ReviewCard::rebuildNotes() {
    clearLayout(notes_->layout());
    for (const auto& note : plan_.notes) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* mark = new SymbolMark(QStringLiteral("info.circle"), 11, Theme::ink3());
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* text = new Caption(qtext(note), 11.5, Theme::ink2());
        setAccessibleNameOf(text, qtext(note));
        row->addWidget(text, 1);
        line->setObjectName(QStringLiteral("noteLine"));
        notes_->layout()->addWidget(line);
    }
    // A hidden widget takes no room in a box layout, so a card without notes has no doubled gap
    // here.
    notes_->setVisible(!plan_.notes.empty());
}

void ReviewCard::rebuildBody() {
    setReviewItems(*body_, plan_.body, links_);
    body_->setVisible(!plan_.body.empty());
}

void ReviewCard::rebuildVerdict() {
    clearLayout(verdict_->layout());
    if (plan_.verdict) verdict_->layout()->addWidget(new VerdictRow(*plan_.verdict, links_));
    verdict_->setVisible(plan_.verdict.has_value());
}

void ReviewCard::apply(const ReviewCardPlan& plan) {
    // The first call must not rely on comparison. If the first plan has no notes, it equals the
    // default `plan_`, and `rebuildNotes` would never run to hide the empty holder.
    const bool first = !built_;
    built_ = true;
    // Stores the new plan before any rebuild reads it, and keeps the previous one for the
    // comparisons below.
    const ReviewCardPlan old = std::exchange(plan_, plan);
    if (first || old.heading != plan.heading) {
        heading_->setMarkdownText(qtext(plan.heading));
        setAccessibleNameOf(heading_, qtext(plan.heading));
    }
    if (runLine_->text() != qtext(plan.runLine)) runLine_->setText(qtext(plan.runLine));
    if (first || old.notes != plan.notes) rebuildNotes();
    if (plan.publish) {
        if (!publish_) {
            // The section is given its run only here. That holds because the pane reuses a card
            // only for the same `runId`.
            publish_ = new PublishSection(model_, plan.runId);
            publishSlot_->addWidget(publish_);
        }
        publish_->apply(*plan.publish);
    } else if (publish_) {
        publish_->hide();
        publish_->deleteLater();
        // Cleared so that a later plan with a publish part creates a new section instead of using
        // one that is about to be deleted.
        publish_ = nullptr;
    }
    if (first || old.body != plan.body) rebuildBody();
    if (first || old.verdict != plan.verdict) rebuildVerdict();
    // A closed box is skipped, as `setShowsRaw` loads the current text on opening. An open one is
    // rewritten only when the text really changed.
    if (showsRaw_ && old.rawText != plan.rawText) raw_->setBoxText(qtext(plan.rawText));
}

// ---- A run without review ----

RunWithoutReviewCard::RunWithoutReviewCard(const RunWithoutReviewPlan& plan, QWidget* parent)
    : ReviewSurface(parent), runId_(plan.runId) {
    contentLayout()->addWidget(cardTitle(qtext(plan.title)));
    text_ = new SelectableText;
    text_->setFont(kitFont(13));
    text_->setInk(Theme::ink2());
    contentLayout()->addWidget(text_);
    setObjectName(QStringLiteral("runWithoutReviewCard"));
    apply(plan);
}

void RunWithoutReviewCard::apply(const RunWithoutReviewPlan& plan) {
    runId_ = plan.runId;
    if (text_->text() != qtext(plan.text)) text_->setText(qtext(plan.text));
    setAccessibleNameOf(text_, qtext(plan.text));
}

// ---- Not reviewed yet ----

NoReviewYet::NoReviewYet(AppModel& model, const NoReviewYetPlan& plan, QWidget* parent) : ReviewSurface(parent) {
    contentLayout()->addWidget(cardTitle(qtext(plan.title)));
    hint_ = new Caption(QString(), 12.5, Theme::ink2());
    contentLayout()->addWidget(hint_);
    auto* row = new QHBoxLayout;
    button_ = new ThemeButton(qtext(std::string(ReviewTexts::reviewNow)), ThemeButton::Kind::primary, false);
    button_->setObjectName(QStringLiteral("reviewNowButton"));
    dimWhenDisabled(button_);
    row->addWidget(button_);
    row->addStretch(1);
    contentLayout()->addLayout(row);
    AppModel* owner = &model;
    // The click names no merge request; the model decides which one is shown. The card therefore
    // stores no id and can serve any merge request.
    connect(button_, &QAbstractButton::clicked, this, [owner] { owner->reviewShownMergeRequest(); });
    setObjectName(QStringLiteral("noReviewYetCard"));
    apply(plan);
}

void NoReviewYet::apply(const NoReviewYetPlan& plan) {
    if (hint_->text() != qtext(plan.hint)) hint_->setText(qtext(plan.hint));
    button_->setEnabled(plan.enabled);
    setPlainHelp(button_, qtext(plan.help));
    setAccessibleDescriptionOf(button_, qtext(plan.help));
}

// ---- Pane ----

ReviewPaneView::ReviewPaneView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("reviewPane"));
}

// Null when the pane is empty or shows another kind of card.
ReviewCard* ReviewPaneView::reviewCard() const { return qobject_cast<ReviewCard*>(card_); }

void ReviewPaneView::apply(const PanePlan& plan) {
    // Stays null if the plan holds none of the three alternatives; the old card is then removed
    // and the pane hidden.
    QWidget* keep = nullptr;
    if (const auto* review = std::get_if<ReviewCardPlan>(&plan.value)) {
        // The same run keeps its card (and its raw-text toggle).
        if (auto* card = qobject_cast<ReviewCard*>(card_); card && card->runId() == review->runId) {
            card->apply(*review);
            keep = card;
        } else {
            // No `apply` is needed, since the constructor has already done it. With run "a" on
            // show, a plan for "a" refreshes that card, while one for "b" lands here and starts
            // with the raw text closed.
            keep = new ReviewCard(model_, *review);
        }
    } else if (const auto* without = std::get_if<RunWithoutReviewPlan>(&plan.value)) {
        if (auto* card = qobject_cast<RunWithoutReviewCard*>(card_); card && card->runId() == without->runId) {
            card->apply(*without);
            keep = card;
        } else {
            keep = new RunWithoutReviewCard(*without);
        }
    } else if (const auto* none = std::get_if<NoReviewYetPlan>(&plan.value)) {
        // Unlike the run cards, this one is reused without comparing ids, because it keeps none.
        if (auto* card = qobject_cast<NoReviewYet*>(card_)) {
            card->apply(*none);
            keep = card;
        } else {
            keep = new NoReviewYet(model_, *none);
        }
    }
    // A reused card is the same pointer, so the layout is left untouched. Otherwise the old card
    // is hidden immediately and deleted later, which also keeps it alive if the change was set off
    // by a click on one of its own buttons.
    if (keep != card_) {
        if (card_) {
            card_->hide();
            card_->deleteLater();
        }
        card_ = keep;
        // Adding the card to the layout also gives it the pane as parent, which then owns it.
        if (card_) layout_->addWidget(card_);
    }
    setVisible(card_ != nullptr);
}

} // namespace tessaline
