// The log of one run, over the detail window: the lines of the bot's log
// that belong to the run, read off the main thread when the sheet opens;
// closing the sheet cancels the read. The lines are one read-only document
// (a thousand of them lay out at once and can be selected together).
#pragma once

#include "core/merge_request_detail.h"
#include "model/app_model.h"
#include "model/detail/run_log_plan.h"

#include <QDialog>

#include <optional>
#include <vector>

class QStackedLayout;
class QTextEdit;

namespace tessaline {

class AppModel;
class Caption;
class Spinner;
class ThemeButton;

class RunLogSheet : public QDialog {
    Q_OBJECT
public:
    RunLogSheet(AppModel& model, MergeRequestRun run, QWidget* parent = nullptr);
    ~RunLogSheet() override;

    const std::string& runId() const { return run_.id; }
    // None while the log is being read.
    const std::optional<std::vector<LogLinePlan>>& lines() const { return lines_; }
    bool isReading() const { return !lines_.has_value(); }
    // Whether the body shows that the log holds no line of the run.
    bool showsEmptyText() const;
    // The message texts listed, in order.
    QStringList shownMessages() const;
    // The lines as listed: time, level and message.
    QTextEdit* linesView() const { return list_; }
    // The colour name each level is drawn in ("bad", "hold", "plain").
    QStringList levelInks() const;
    ThemeButton* closeButton() const { return close_; }
    ThemeButton* wholeLogButton() const { return wholeLog_; }

signals:
    void linesShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    void read();
    void showLines(std::vector<LogLinePlan> lines);

    AppModel& model_;
    MergeRequestRun run_;
    CancelToken cancel_;
    std::optional<std::vector<LogLinePlan>> lines_;
    QStackedLayout* body_;
    Spinner* spinner_;
    Caption* empty_;
    QTextEdit* list_;
    ThemeButton* close_;
    ThemeButton* wholeLog_;
};

} // namespace tessaline
