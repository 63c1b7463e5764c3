// The review pane of the detail window: one card for the pane's value — the
// archived review of a run (with its notes, publish section, findings,
// blocks, verdict and raw text), a run that left no review, or a merge
// request not reviewed yet. The review card is kept while the same run is
// shown, so its raw-text toggle survives every refresh.
#pragma once

#include "model/detail/review_plan.h"
#include "views/detail/review_blocks.h"
#include "views/kit/lazy_column.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace tessaline {

class AppModel;
class Caption;
class Chip;
class InlineMarkdownText;
class PublishSection;
class SelectableText;
class TextBlock;
class ThemeButton;

// The shared ground of the cards: 16 around, 10 between children, on the
// review-note fill with a line border, radius 14, lifted.
class ReviewSurface : public QWidget {
    Q_OBJECT
public:
    explicit ReviewSurface(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// The verdict: a rule, then the chip and the verdict text.
class VerdictRow : public QWidget {
    Q_OBJECT
public:
    VerdictRow(const VerdictPlan& plan, const LinkHandler& links, QWidget* parent = nullptr);
    Chip* chip() const { return chip_; }

private:
    Chip* chip_ = nullptr;
};

class ReviewCard : public ReviewSurface {
    Q_OBJECT
public:
    ReviewCard(AppModel& model, const ReviewCardPlan& plan, QWidget* parent = nullptr);
    void apply(const ReviewCardPlan& plan);

    const std::string& runId() const { return plan_.runId; }
    bool showsRaw() const { return showsRaw_; }
    ThemeButton* rawButton() const { return rawButton_; }
    PublishSection* publishSection() const { return publish_; }
    LazyColumn* body() const { return body_; }
    PlainTextBox* rawText() const { return raw_; }

private:
    void rebuildNotes();
    void rebuildBody();
    void rebuildVerdict();
    void setShowsRaw(bool shows);

    AppModel& model_;
    ReviewCardPlan plan_;
    LinkHandler links_;
    InlineMarkdownText* heading_;
    Caption* runLine_;
    QWidget* notes_;
    PublishSection* publish_ = nullptr;
    QVBoxLayout* publishSlot_;
    LazyColumn* body_;
    QWidget* verdict_;
    ThemeButton* rawButton_;
    QWidget* rawHolder_;
    PlainTextBox* raw_;
    bool showsRaw_ = false;
    bool built_ = false;
};

class RunWithoutReviewCard : public ReviewSurface {
    Q_OBJECT
public:
    explicit RunWithoutReviewCard(const RunWithoutReviewPlan& plan, QWidget* parent = nullptr);
    void apply(const RunWithoutReviewPlan& plan);
    const std::string& runId() const { return runId_; }

private:
    std::string runId_;
    SelectableText* text_;
};

class NoReviewYet : public ReviewSurface {
    Q_OBJECT
public:
    NoReviewYet(AppModel& model, const NoReviewYetPlan& plan, QWidget* parent = nullptr);
    void apply(const NoReviewYetPlan& plan);
    ThemeButton* button() const { return button_; }

private:
    Caption* hint_;
    ThemeButton* button_;
};

class ReviewPaneView : public QWidget {
    Q_OBJECT
public:
    explicit ReviewPaneView(AppModel& model, QWidget* parent = nullptr);
    void apply(const PanePlan& plan);
    // The card shown, or null for an empty pane.
    QWidget* card() const { return card_; }
    ReviewCard* reviewCard() const;

private:
    AppModel& model_;
    QVBoxLayout* layout_;
    QWidget* card_ = nullptr;
};

} // namespace tessaline
