// The content of the merge-request detail window: nothing chosen, loading,
// a failed first load with "Zkusit znovu", or the merge request's header,
// running review, review pane and run history, with the log of one run in a
// sheet. It follows the model in place: every change of the model is drawn
// into the widgets that exist (a card per run id, history rows by run id,
// the scroll position kept); time texts are drawn again every 30 s while
// the window is visible.
#pragma once

#include "model/detail/detail_plan.h"
#include "views/detail/run_log_sheet.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

class QScrollArea;
class QStackedLayout;

namespace tessaline {

class AppModel;
class Caption;
class DetailHeader;
class HistorySection;
class ProgressTile;
class ReviewPaneView;
class ThemeButton;

// The failed first load.
class DetailFailure : public QWidget {
    Q_OBJECT
public:
    explicit DetailFailure(AppModel& model, QWidget* parent = nullptr);
    void setMessage(const std::string& message);
    QString message() const;
    ThemeButton* retryButton() const { return retry_; }

private:
    QWidget* message_;
    ThemeButton* retry_;
};

// The loaded merge request.
class DetailContent : public QWidget {
    Q_OBJECT
public:
    explicit DetailContent(AppModel& model, QWidget* parent = nullptr);
    void apply(const ContentPlan& plan);

    DetailHeader* header() const { return header_; }
    ProgressTile* progressTile() const { return progress_; }
    ReviewPaneView* pane() const { return pane_; }
    HistorySection* history() const { return history_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The open run-log sheet, if any.
    RunLogSheet* logSheet() const { return sheet_; }
    // Opens the log of a run of the shown merge request: the run with the
    // id at `position` in its runs.
    void showLog(const std::string& runId, std::size_t position);
    void closeLog();

private:
    AppModel& model_;
    DetailHeader* header_;
    QScrollArea* scroll_;
    ProgressTile* progress_;
    ReviewPaneView* pane_;
    HistorySection* history_;
    QPointer<RunLogSheet> sheet_;
};

class MRDetailView : public QWidget {
    Q_OBJECT
public:
    explicit MRDetailView(AppModel& model, QWidget* parent = nullptr);
    // The window's content for the shell's window registry.
    static QWidget* create(AppModel& model, QWidget* parent = nullptr);

    DetailStateKind shownState() const { return kind_; }
    DetailContent* content() const { return content_; }
    DetailFailure* failure() const { return failure_; }
    // The time texts are drawn again this often while the window is visible.
    static constexpr int timeRefreshMs = 30'000;
    const QTimer& timeRefresh() const { return clock_; }
    // Draws the model's state now (the model's changes are drawn once per
    // turn of the event loop).
    void refresh();

    QSize sizeHint() const override { return {600, 760}; }
    QSize minimumSizeHint() const override { return {480, 420}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void schedule();

    AppModel& model_;
    QStackedLayout* stack_;
    QWidget* nothing_;
    QWidget* loading_;
    DetailFailure* failure_;
    DetailContent* content_ = nullptr;
    DetailStateKind kind_ = DetailStateKind::nothing;
    std::optional<MergeRequestRef> contentRef_;
    bool scheduled_ = false;
    QTimer clock_;
};

} // namespace tessaline
