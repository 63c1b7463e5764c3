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

#include <QAccessible>
#include <QAccessibleWidget>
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

#include <algorithm>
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

// Whether a character of the document is a direction control or mark: drawn
// (it keeps outside text from reordering what follows), never read.
bool isDirectionControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The run's lines as one document: time, level and message on one baseline
// in three columns, a message's further lines under its first. Assistive
// technologies read the document as plain text: without the isolates around
// each field and the direction controls inside them, each line break a
// line feed; their offsets are counted in that text (`readingOffset`,
// `documentPosition`).
class LogLines : public QTextEdit {
    Q_OBJECT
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

    // The text assistive technologies read.
    const QString& readText() const { return read_; }
    // The offset in the read text of a document position (the next
    // character read at or after it), and the document position of an
    // offset (the end of the document past the last one).
    int readingOffset(int position) const {
        return int(std::lower_bound(positions_.begin(), positions_.end(), position) - positions_.begin());
    }
    int documentPosition(int offset) const {
        if (offset < 0) return 0;
        if (offset < int(positions_.size())) return positions_[std::size_t(offset)];
        return std::max(0, document()->characterCount() - 1);
    }
    // The document position where a stretch of read text ending at `offset`
    // ends: right after its last character, so that marks not read after it
    // are left out.
    int documentEnd(int offset) const {
        if (offset <= 0) return documentPosition(offset);
        if (offset <= int(positions_.size())) return positions_[std::size_t(offset) - 1] + 1;
        return documentPosition(offset);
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

        // Built apart and then shown at once: what assistive technologies
        // are told of the change is the read text, not the document's.
        auto* doc = new QTextDocument(this);
        doc->setUndoRedoEnabled(false);
        doc->setDocumentMargin(12);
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
        // The document shown before goes, unless the editor let it go already.
        QPointer<QTextDocument> old = document();
        setDocument(doc);
        if (old && old->parent() == this) delete old;
        const QString before = read_;
        makeReadText();
        if (QAccessible::isActive() && read_ != before) {
            QAccessibleTextUpdateEvent event(this, 0, before, read_);
            QAccessible::updateAccessibility(&event);
        }
        // The list opens at its first line.
        moveCursor(QTextCursor::Start);
        verticalScrollBar()->setValue(0);
    }

    void makeReadText() {
        const QString raw = document()->toRawText();
        read_.clear();
        positions_.clear();
        read_.reserve(raw.size());
        positions_.reserve(std::size_t(raw.size()));
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char16_t c = raw.at(i).unicode();
            if (isDirectionControl(c)) continue;
            read_ += (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) ? QChar(u'\n') : raw.at(i);
            positions_.push_back(int(i));
        }
    }

    std::vector<LogLinePlan> lines_;
    std::optional<Appearance> builtFor_;
    QString read_;
    // The document position of each character of `read_`.
    std::vector<int> positions_;
};

// What assistive technologies read of the lines: a read-only text of several
// lines, its text the read text of the document, selection and caret told
// and set in its offsets.
class LogLinesAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogLinesAccessible(LogLines* lines) : QAccessibleWidget(lines, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value && isValid()) return lines()->readText();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        const QTextCursor cursor = lines()->textCursor();
        if (index != 0 || !cursor.hasSelection()) return;
        *start = lines()->readingOffset(cursor.selectionStart());
        *end = lines()->readingOffset(cursor.selectionEnd());
    }
    int selectionCount() const override { return lines()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        QTextCursor cursor = lines()->textCursor();
        cursor.clearSelection();
        lines()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        QTextCursor cursor = lines()->textCursor();
        cursor.setPosition(lines()->documentPosition(start));
        cursor.setPosition(end > start ? lines()->documentEnd(end) : lines()->documentPosition(end),
                           QTextCursor::KeepAnchor);
        lines()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return lines()->readingOffset(lines()->textCursor().position()); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = lines()->textCursor();
        cursor.setPosition(lines()->documentPosition(position));
        lines()->setTextCursor(cursor);
    }

    QString text(int start, int end) const override {
        const QString& read = lines()->readText();
        start = std::clamp(start, 0, int(read.size()));
        end = end < 0 ? int(read.size()) : std::clamp(end, start, int(read.size()));
        return read.mid(start, end - start);
    }
    int characterCount() const override { return int(lines()->readText().size()); }

    QRect characterRect(int offset) const override {
        QTextCursor cursor(lines()->document());
        const int at = lines()->documentPosition(offset);
        cursor.setPosition(at);
        QRect box = lines()->cursorRect(cursor);
        // As wide as the character, where it and the next share a line.
        if (at + 1 < lines()->document()->characterCount()) {
            cursor.setPosition(at + 1);
            const QRect next = lines()->cursorRect(cursor);
            if (next.top() == box.top() && next.left() > box.left()) box.setRight(next.left() - 1);
        }
        return QRect(lines()->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inside = lines()->viewport()->mapFromGlobal(point);
        if (!lines()->viewport()->rect().contains(inside)) return -1;
        return lines()->readingOffset(lines()->cursorForPosition(inside).position());
    }
    void scrollToSubstring(int start, int end) override {
        QTextCursor cursor(lines()->document());
        cursor.setPosition(lines()->documentPosition(start));
        const QRect first = lines()->cursorRect(cursor);
        cursor.setPosition(lines()->documentPosition(end));
        const QRect shown = first.united(lines()->cursorRect(cursor));
        QScrollBar* bar = lines()->verticalScrollBar();
        const int height = lines()->viewport()->height();
        if (shown.top() < 0) bar->setValue(bar->value() + shown.top());
        else if (shown.bottom() > height) bar->setValue(bar->value() + std::min(shown.top(), shown.bottom() - height));
    }
    QString attributes(int offset, int* start, int* end) const override {
        // One run without attributes of its own.
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

private:
    LogLines* lines() const { return static_cast<LogLines*>(widget()); }
};

QAccessibleInterface* logLinesAccessible(const QString& className, QObject* object) {
    if (!object || object->metaObject() != &LogLines::staticMetaObject ||
        className != QLatin1String(LogLines::staticMetaObject.className()))
        return nullptr;
    return new LogLinesAccessible(static_cast<LogLines*>(object));
}

[[maybe_unused]] const bool logLinesRead = (QAccessible::installFactory(logLinesAccessible), true);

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

#include "run_log_sheet.moc"
