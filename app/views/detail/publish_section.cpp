/*
 * Lets the user send a run's review and shows what came of it. apply() draws a plan with two
 * independent parts, a notice and a button row, either of which may be absent. A click on the
 * button only opens a confirmation box; the model is asked to publish when the send button in that
 * box is clicked. The section keeps just the run's id and looks the run up in the model at the
 * click.
 */
#include "views/detail/publish_section.h"

#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/kit/captions.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme_button.h"
#include "views/kit/tile.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaline {

PublishNoticeView::PublishNoticeView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tile_ = new Tile(Tone::good);
    tile_->contentLayout()->setSpacing(3);
    text_ = new SelectableText;
    text_->setFont(kitFont(12.5));
    text_->setInk(Theme::ink());
    detail_ = new SelectableText;
    detail_->setFont(kitFont(11.5, QFont::Normal, FontDesign::monospaced));
    detail_->setInk(Theme::ink3());
    tile_->contentLayout()->addWidget(text_);
    tile_->contentLayout()->addWidget(detail_);
    layout->addWidget(tile_);
    setObjectName(QStringLiteral("publishNotice"));
}

void PublishNoticeView::apply(const PublishNoticePlan& plan) {
    tile_->setTone(kitTone(plan.tone));
    const QString text = qtext(plan.text);
    if (text_->text() != text) text_->setText(text);
    setAccessibleNameOf(text_, text);
    detail_->setVisible(plan.detail.has_value());
    // Without a detail the text is emptied as well as hidden, so neither the label nor its
    // accessible name keeps the one before.
    const QString detail = plan.detail ? qtext(*plan.detail) : QString();
    if (detail_->text() != detail) detail_->setText(detail);
    setAccessibleNameOf(detail_, detail);
}

QString PublishNoticeView::text() const { return text_->text(); }
// Visibility is asked relative to this view, so the answer does not depend on the window being on
// screen.
QString PublishNoticeView::detailText() const { return detail_->isVisibleTo(this) ? detail_->text() : QString(); }

PublishSection::PublishSection(AppModel& model, std::string runId, QWidget* parent)
    : QWidget(parent), model_(model), runId_(std::move(runId)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    notice_ = new PublishNoticeView;
    layout->addWidget(notice_);
    row_ = new QWidget;
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    button_ = new ThemeButton(QString(), ThemeButton::Kind::primary, true);
    button_->setObjectName(QStringLiteral("publishButton"));
    // The layout sits on the button itself, which makes the spinner a child drawn over the
    // button's face; the stretch keeps it at the left edge.
    auto* face = new QHBoxLayout(button_);
    face->setContentsMargins(8, 0, 0, 1);
    spinner_ = new Spinner(11);
    face->addWidget(spinner_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    face->addStretch(1);
    // Starts hidden; apply() shows it when the plan asks for it.
    spinner_->hide();
    dimWhenDisabled(button_);
    row->addWidget(button_, 0, Qt::AlignTop);
    caption_ = new Caption(QString(), 11.5, Theme::ink2());
    row->addWidget(caption_, 1, Qt::AlignTop);
    row->addStretch(0);
    row->setAlignment(Qt::AlignLeft);
    layout->addWidget(row_);
    connect(button_, &QAbstractButton::clicked, this, &PublishSection::confirm);
    setObjectName(QStringLiteral("publishSection"));
}

void PublishSection::apply(const PublishPlan& plan) {
    notice_->setVisible(plan.notice.has_value());
    if (plan.notice) notice_->apply(*plan.notice);
    row_->setVisible(plan.button.has_value());
    // With no button in the plan the whole row is hidden, so its widgets may keep their old state
    // until a later plan has one.
    if (!plan.button) return;
    const PublishButtonPlan& button = *plan.button;
    // The spinner sits inside the face, before the title.
    const QString title = qtext(button.title);
    // The title is drawn by the button and knows nothing of the spinner's layout, so room is
    // reserved for the spinner here. It goes back to 0 without one, and the title moves back.
    button_->setLeadingRoom(button.spinner ? spinnerRoom : 0);
    if (button_->text() != title) button_->setText(title);
    setAccessibleNameOf(button_, qtext(button.title));
    setPlainHelp(button_, qtext(button.help));
    setAccessibleDescriptionOf(button_, qtext(button.help));
    button_->setEnabled(button.enabled);
    spinner_->setVisible(button.spinner);
    caption_->setVisible(button.caption.has_value());
    caption_->setText(button.caption ? qtext(*button.caption) : QString());
}

PublishSection::~PublishSection() {
    // The box is opened on the window and would stay there after this section is gone, so it is
    // closed here as if cancelled.
    if (confirmation_) confirmation_->reject();
}

void PublishSection::confirm() {
    const MergeRequestDetailState* state = model_.detail() ? &*model_.detail() : nullptr;
    std::optional<PublishConfirmation> confirmation;
    if (state && state->data) {
        // The question is made from the run as the model holds it at the click, not as it was when
        // the button was last drawn.
        for (const auto& run : state->data->runs)
            if (run.id == runId_) confirmation = model_.publishConfirmation(run);
    }
    // The question and the message below it quote the bot: the kit's plain text.
    auto* box = new ConfirmationDialog(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTexts(confirmation ? qtext(confirmation->title) : QString(),
                  confirmation ? qtext(confirmation->message) : QString());
    QPushButton* send =
        box->addButton(qtext(std::string(PublishConfirmation::confirmButton)), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("confirmSend"));
    QPushButton* cancel =
        box->addButton(qtext(std::string(PublishConfirmation::cancelButton)), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    // Return sends and Escape cancels.
    box->setDefaultButton(send);
    box->setEscapeButton(cancel);
    box->setObjectName(QStringLiteral("publishConfirmation"));
    // The handler takes the model's pointer and a copy of the id, and has the box as its context,
    // so it needs nothing of this section when the answer comes.
    AppModel* model = &model_;
    const std::string runId = runId_;
    connect(box, &ConfirmationDialog::buttonClicked, box, [model, runId, send](QAbstractButton* clicked) {
        // The model checks again that the run may still be sent.
        if (clicked == send) model->publishShownRun(runId);
    });
    confirmation_ = box;
    // open() returns at once without waiting for an answer; the choice arrives later through
    // buttonClicked.
    box->open();
}

} // namespace tessaline
