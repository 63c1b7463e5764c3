#include "views/detail/run_log_sheet.h"

#include "core/labels_detail.h"
#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/fonts.h"
#include "views/kit/theme_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// The band at the top of the sheet.
class SheetHeader : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Appearance appearance = currentAppearance();
        painter.fillRect(rect(), Theme::sunken().resolve(appearance));
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::line().resolve(appearance));
    }
};

const char* inkName(LogLinePlan::LevelInk ink) {
    switch (ink) {
    case LogLinePlan::LevelInk::bad: return "bad";
    case LogLinePlan::LevelInk::hold: return "hold";
    case LogLinePlan::LevelInk::plain: break;
    }
    return "plain";
}

ThemeColor levelColour(LogLinePlan::LevelInk ink) {
    switch (ink) {
    case LogLinePlan::LevelInk::bad: return Theme::badInk();
    case LogLinePlan::LevelInk::hold: return Theme::holdInk();
    case LogLinePlan::LevelInk::plain: break;
    }
    return Theme::ink3();
}

QWidget* logLineRow(const LogLinePlan& line) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* time = new TextBlock(qtext(line.time));
    time->setTextFont(kitFont(11, QFont::Normal, FontDesign::monospaced));
    time->setInk(Theme::ink3());
    time->setWrapping(false);
    time->setElideMode(Qt::ElideNone);
    layout->addWidget(time, 0, Qt::AlignTop);
    auto* level = new TextBlock(qtext(line.level));
    level->setTextFont(kitFont(11, QFont::DemiBold, FontDesign::monospaced));
    level->setInk(levelColour(line.levelInk));
    level->setWrapping(false);
    level->setElideMode(Qt::ElideRight);
    level->setFixedWidth(40);
    level->setProperty("levelInk", QString::fromLatin1(inkName(line.levelInk)));
    level->setObjectName(QStringLiteral("logLevel"));
    layout->addWidget(level, 0, Qt::AlignTop);
    auto* message = new SelectableText(qtext(line.message));
    message->setFont(kitFont(12));
    message->setInk(Theme::ink());
    message->setObjectName(QStringLiteral("logMessage"));
    layout->addWidget(message, 1);
    return row;
}

} // namespace

RunLogSheet::RunLogSheet(AppModel& model, MergeRequestRun run, QWidget* parent)
    : QDialog(parent), model_(model), run_(std::move(run)) {
    setFixedSize(600, 380);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(qtext(std::string(RunLogTexts::title)));
    setObjectName(QStringLiteral("runLogSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new SheetHeader;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 11);
    row->setSpacing(8);
    auto* title = new TextBlock(qtext(std::string(RunLogTexts::title)));
    title->setTextFont(kitFont(14, QFont::DemiBold));
    title->setInk(Theme::ink());
    title->setWrapping(false);
    title->setElideMode(Qt::ElideNone);
    row->addWidget(title);
    auto* heading = new Caption(qtext(Labels::runHeading(run_, model.now(), model.calendar())), 12, Theme::ink3());
    heading->setWrapping(false);
    row->addWidget(heading, 1);
    wholeLog_ = new ThemeButton(qtext(std::string(RunLogTexts::openWholeLog)), ThemeButton::Kind::secondary, true);
    wholeLog_->setObjectName(QStringLiteral("wholeLogButton"));
    row->addWidget(wholeLog_);
    close_ = new ThemeButton(qtext(std::string(RunLogTexts::close)), ThemeButton::Kind::secondary, true);
    close_->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(close_);
    layout->addWidget(header);

    auto* body = new QWidget;
    body_ = new QStackedLayout(body);
    auto* reading = new QWidget;
    auto* centred = new QVBoxLayout(reading);
    spinner_ = new Spinner(18);
    centred->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(reading);
    auto* emptyPage = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(16, 16, 16, 16);
    empty_ = new Caption(qtext(std::string(Labels::runLogEmpty)), 12, Theme::ink3());
    emptyLayout->addWidget(empty_);
    emptyLayout->addStretch(1);
    body_->addWidget(emptyPage);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->setSpacing(3);
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false); // the sheet's panel shows through
    body_->addWidget(scroll_);
    layout->addWidget(body, 1);

    AppModel* owner = &model;
    connect(wholeLog_, &QAbstractButton::clicked, this, [owner] { owner->openLog(); });
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    read();
}

RunLogSheet::~RunLogSheet() { cancel_.cancel(); }

void RunLogSheet::done(int result) {
    // A read still running is not wanted any more.
    cancel_.cancel();
    QDialog::done(result);
}

void RunLogSheet::read() {
    QPointer<RunLogSheet> self(this);
    auto task = [](QPointer<RunLogSheet> sheet, AppModel* model, MergeRequestRun run,
                   CancelToken cancel) -> QCoro::Task<> {
        std::vector<LogRecord> records = co_await model->runLog(run, cancel);
        if (!sheet || cancel.isCancelled()) co_return;
        sheet->showLines(planLogLines(records, model->calendar()));
    };
    task(self, &model_, run_, cancel_);
}

void RunLogSheet::showLines(std::vector<LogLinePlan> lines) {
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    for (const auto& line : lines) layout->addWidget(logLineRow(line));
    layout->addStretch(1);
    body_->setCurrentIndex(lines.empty() ? 1 : 2);
    lines_ = std::move(lines);
    emit linesShown();
}

QStringList RunLogSheet::shownMessages() const {
    QStringList messages;
    for (auto* message : list_->findChildren<SelectableText*>(QStringLiteral("logMessage"))) messages << message->text();
    return messages;
}

QStringList RunLogSheet::levelInks() const {
    QStringList inks;
    for (auto* level : list_->findChildren<TextBlock*>(QStringLiteral("logLevel")))
        inks << level->property("levelInk").toString();
    return inks;
}

void RunLogSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel().resolve(currentAppearance()));
}

} // namespace tessaline
