// The publish section of a review card: the banner of the last publish, the
// button that offers sending the archived shadow review, and the
// confirmation before it is sent.
#pragma once

#include "model/detail/review_plan.h"
#include "views/kit/confirmation_dialog.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QHBoxLayout;

class QVBoxLayout;

namespace tessaline {

class AppModel;
class Caption;
class SelectableText;
class Spinner;
class ThemeButton;
class Tile;

// The banner: a tile in the notice's tone, its text and a monospaced detail.
class PublishNoticeView : public QWidget {
    Q_OBJECT
public:
    explicit PublishNoticeView(QWidget* parent = nullptr);
    void apply(const PublishNoticePlan& plan);
    QString text() const;
    QString detailText() const;

private:
    Tile* tile_;
    SelectableText* text_;
    SelectableText* detail_;
};

class PublishSection : public QWidget {
    Q_OBJECT
public:
    PublishSection(AppModel& model, std::string runId, QWidget* parent = nullptr);
    // A confirmation still open for this run closes with it: a new card starts with none.
    ~PublishSection() override;
    void apply(const PublishPlan& plan);

    PublishNoticeView* notice() const { return notice_; }
    ThemeButton* button() const { return button_; }
    Caption* caption() const { return caption_; }
    Spinner* spinner() const { return spinner_; }
    // The confirmation while it is open.
    ConfirmationDialog* confirmation() const { return confirmation_; }

private:
    void confirm();

    AppModel& model_;
    std::string runId_;
    PublishNoticeView* notice_;
    QWidget* row_;
    ThemeButton* button_;
    Spinner* spinner_;
    Caption* caption_;
    QPointer<ConfirmationDialog> confirmation_;
};

} // namespace tessaline
