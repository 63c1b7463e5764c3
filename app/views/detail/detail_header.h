// The fixed band at the top of the detail window: number, title and state,
// author and project with the forge, the actions on the merge request (on one
// line when they fit, else on two), and why a review cannot start or why a
// refresh or reload failed.
#pragma once

#include "model/detail/detail_plan.h"

#include <QWidget>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;

namespace tessaline {

class AppModel;
class Caption;
class Chip;
class ForgeBadge;
class SelectableText;
class Spinner;
class TextBlock;
class ThemeButton;

class DetailHeader : public QWidget {
    Q_OBJECT
public:
    explicit DetailHeader(AppModel& model, QWidget* parent = nullptr);
    void apply(const DetailHeaderPlan& plan);

    ThemeButton* browserButton() const { return browser_; }
    ThemeButton* refreshButton() const { return refresh_; }
    ThemeButton* reviewButton() const { return review_; }
    ThemeButton* archiveButton() const { return archive_; }
    SelectableText* titleText() const { return title_; }
    // The author and project line as drawn.
    QString authorText() const;
    Chip* stateChip() const { return state_; }
    // Whether the action row is split into two rows.
    bool actionsOnTwoRows() const { return twoRows_; }
    QString blockerNote() const;
    QString refreshFailure() const;
    QString reloadFailure() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrangeActions();
    // Shows the title on at most two lines, the second ending in "…" when
    // the title needs more.
    void fitTitle();

    AppModel& model_;
    DetailHeaderPlan plan_;
    QString titleText_;     // the whole title as shown when it fits
    bool titleIsolated_ = false;
    TextBlock* number_;
    SelectableText* title_;
    Chip* state_;
    TextBlock* author_;
    ForgeBadge* forge_ = nullptr;
    QHBoxLayout* authorRow_;
    QWidget* links_;
    QWidget* reviews_;
    QGridLayout* actions_;
    ThemeButton* browser_;
    ThemeButton* refresh_;
    Spinner* spinner_;
    ThemeButton* review_;
    ThemeButton* archive_;
    Caption* blocker_;
    SelectableText* refreshFailure_;
    SelectableText* reloadFailure_;
    bool twoRows_ = false;
};

} // namespace tessaline
