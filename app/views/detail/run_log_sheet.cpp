#include "views/detail/run_log_sheet.h"

#include "core/labels_detail.h"
#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/outside_text.h"
#include "views/kit/reading_order.h"
#include "views/kit/theme_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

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

// A text of the bot's log as part of one row of the document. Every character
// that would start a new block here (LF, CR, U+2029) or a new paragraph for
// the bidirectional algorithm (U+001C–U+001E, U+0085), and VT and FF, becomes
// a line break inside the row (CR LF one break); every other control
// character but the tab is left out; the marks the document keeps for its
// own frames (U+FDD0, U+FDD1) become U+FFFD.
QString withinOneRow(const QString& text) {
    QString row;
    row.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue;
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x2029 || c == 0x0085 ||
            (c >= 0x1C && c <= 0x1E))
            row += QChar::LineSeparator;
        else if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F))
            continue;
        else if (c == 0xFDD0 || c == 0xFDD1)
            row += QChar::ReplacementCharacter;
        else
            row += text.at(i);
    }
    return row;
}

ThemeColor levelColour(LogLinePlan::LevelInk ink) {
    switch (ink) {
    case LogLinePlan::LevelInk::bad: return Theme::badInk();
    case LogLinePlan::LevelInk::hold: return Theme::holdInk();
    case LogLinePlan::LevelInk::plain: break;
    }
    return Theme::ink3();
}

// The run's lines as one document: time, level and message on one baseline
// in three columns, a message's further lines under its first.
class LogLines : public QTextEdit {
public:
    LogLines() {
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(12);
        setObjectName(QStringLiteral("logLines"));
        setAccessibleNameOf(this, qtext(std::string(RunLogTexts::title)));
    }

    void setLines(std::vector<LogLinePlan> lines) {
        lines_ = std::move(lines);
        rebuild(currentAppearance());
    }
    // Where each line's level and message start in its block.
    static constexpr int levelWidth = 40;
    static constexpr int gap = 8;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (builtFor_ != currentAppearance()) rebuild(currentAppearance());
        QTextEdit::paintEvent(event);
    }

private:
    void rebuild(Appearance appearance) {
        builtFor_ = appearance;
        setReadingPalette(*this, Theme::ink().resolve(appearance), appearance);
        const QFont timeFont = kitFont(11, QFont::Normal, FontDesign::monospaced);
        const QFont levelFont = kitFont(11, QFont::DemiBold, FontDesign::monospaced);
        const QFont messageFont = kitFont(12);
        const QFontMetricsF timeMetrics(timeFont);
        const QFontMetricsF levelMetrics(levelFont);
        double timeWidth = 0;
        for (const LogLinePlan& line : lines_)
            timeWidth = std::max(timeWidth, timeMetrics.horizontalAdvance(qtext(line.time)));
        const double levelStart = std::ceil(timeWidth) + gap;
        const double messageStart = levelStart + levelWidth + gap;

        QTextCharFormat time;
        time.setFont(timeFont, QTextCharFormat::FontPropertiesAll);
        time.setForeground(Theme::ink3().resolve(appearance));
        QTextCharFormat message;
        message.setFont(messageFont, QTextCharFormat::FontPropertiesAll);
        message.setForeground(Theme::ink().resolve(appearance));
        QTextBlockFormat block;
        block.setLeftMargin(messageStart);
        block.setTextIndent(-messageStart);
        block.setTabPositions({QTextOption::Tab(levelStart, QTextOption::LeftTab),
                               QTextOption::Tab(messageStart, QTextOption::LeftTab)});

        QTextDocument* doc = document();
        doc->clear();
        doc->setDefaultFont(messageFont);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        bool first = true;
        for (const LogLinePlan& line : lines_) {
            block.setTopMargin(first ? 0 : 3);
            if (first) cursor.setBlockFormat(block);
            else cursor.insertBlock(block);
            first = false;
            cursor.insertText(qtext(line.time), time);
            cursor.insertText(QStringLiteral("\t"), message);
            QTextCharFormat level;
            level.setFont(levelFont, QTextCharFormat::FontPropertiesAll);
            level.setForeground(levelColour(line.levelInk).resolve(appearance));
            // The level keeps to its column, on one line.
            const QString word =
                withinOneRow(qtext(line.level)).replace(QChar::LineSeparator, u' ').replace(u'\t', u' ');
            cursor.insertText(isolated(levelMetrics.elidedText(word, Qt::ElideRight, levelWidth)), level);
            cursor.insertText(QStringLiteral("\t"), message);
            // A line break of the message stays inside its row, under the message.
            cursor.insertText(isolated(withinOneRow(qtext(line.message))), message);
        }
        cursor.endEditBlock();
        // The list opens at its first line.
        moveCursor(QTextCursor::Start);
        verticalScrollBar()->setValue(0);
    }

    std::vector<LogLinePlan> lines_;
    std::optional<Appearance> builtFor_;
};

} // namespace

RunLogSheet::RunLogSheet(AppModel& model, MergeRequestRun run, QWidget* parent)
    : QDialog(parent), model_(model), run_(std::move(run)) {
    setFixedSize(600, 380);
    setWindowModality(Qt::WindowModal);
    setWindowTitleOf(this, qtext(std::string(RunLogTexts::title)));
    setObjectName(QStringLiteral("runLogSheet"));
    keepReadingOrder(this);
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
    list_ = new LogLines;
    body_->addWidget(list_);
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
    static_cast<LogLines*>(list_)->setLines(lines);
    body_->setCurrentIndex(lines.empty() ? 1 : 2);
    lines_ = std::move(lines);
    emit linesShown();
}

bool RunLogSheet::showsEmptyText() const { return body_->currentIndex() == 1; }

QStringList RunLogSheet::shownMessages() const {
    QStringList messages;
    if (!lines_ || lines_->empty()) return messages;
    for (QTextBlock block = list_->document()->begin(); block.isValid(); block = block.next()) {
        // Each line of a message read plain, the lines kept apart.
        QStringList lines = block.text().section(u'\t', 2, -1).split(QChar::LineSeparator);
        for (QString& line : lines)
            line = plainForReading(line);
        messages << lines.join(u'\n');
    }
    return messages;
}

QStringList RunLogSheet::levelInks() const {
    QStringList inks;
    if (!lines_ || lines_->empty()) return inks;
    const Appearance appearance = currentAppearance();
    for (QTextBlock block = list_->document()->begin(); block.isValid(); block = block.next()) {
        // The level is the fragment after the time and its tab.
        QString ink = QStringLiteral("?");
        int index = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it, ++index) {
            if (index != 2) continue;
            const QColor colour = it.fragment().charFormat().foreground().color();
            if (colour == Theme::badInk().resolve(appearance)) ink = QStringLiteral("bad");
            else if (colour == Theme::holdInk().resolve(appearance)) ink = QStringLiteral("hold");
            else if (colour == Theme::ink3().resolve(appearance)) ink = QStringLiteral("plain");
        }
        inks << ink;
    }
    return inks;
}

void RunLogSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel().resolve(currentAppearance()));
}

} // namespace tessaline
