/*
 * Shows the history as a list of selectable tiles that is reconciled with each new plan instead of
 * being rebuilt. The section hands the planned rows to a keyed container, which calls back to make
 * a row or to update one. Each row spreads its plan over a heading, chips, a styled line and an
 * error caption. Selecting a run and opening its archive go straight to the model, while a request
 * for the log passes from the row's callback to the section's. The styled line measures and paints
 * from the same computed lines, so its height matches what it draws.
 */
#include "views/detail/history_section.h"

#include <vector>

#include "core/isolated_text.h"
#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/row_list.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/symbols.h"
#include "views/kit/tile.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <QVBoxLayout>

namespace tessaline {

// ---- Icon button ----

HistoryIconButton::HistoryIconButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setFixedSize(24, 22);
    setPlainHelp(this, help);
    // The button has no text of its own, so its help also serves as its name.
    setAccessibleNameOf(this, help);
    // Reached by Tab but not focused by a click, so a mouse click does not move the keyboard focus
    // here.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void HistoryIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so that the focus ring and the symbol fade together.
    painter.setOpacity(dimmedOpacity(isEnabled()));
    const Appearance appearance = currentAppearance();
    if (hasFocus()) {
        painter.setPen(QPen(Theme::brand().resolve(appearance), 1.5));
        // Half of the 1.5 px pen falls outside the path; the inset of 1 px keeps it from being
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    const QRectF symbol(QPointF((width() - 13) / 2.0, (height() - 13) / 2.0), QSizeF(13, 13));
    paintSymbol(painter, symbol, symbol_, Theme::ink3().resolve(appearance));
}

// ---- Styled line ----

namespace {

// Brand and neutral take the default branch and look the same as a part without a tone.
QColor partInk(const std::optional<PlanTone>& tone, Appearance appearance) {
    if (!tone) return Theme::ink3().resolve(appearance);
    switch (*tone) {
    case PlanTone::good: return Theme::goodInk().resolve(appearance);
    case PlanTone::hold: return Theme::holdInk().resolve(appearance);
    case PlanTone::bad: return Theme::badInk().resolve(appearance);
    default: return Theme::ink3().resolve(appearance);
    }
}

} // namespace

StyledLine::StyledLine(QWidget* parent) : QWidget(parent) {
    installKitAccessibility();
    setFont(kitFont(12));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void StyledLine::setParts(const std::vector<DetailsPart>& parts) {
    // Unchanged parts cost no new layout. The second test lets an empty list through while the
    // text is empty: the first such call would equal the initial state, yet the accessible name
    // still has to be set.
    if (parts == parts_ && !text_.isEmpty()) return;
    parts_ = parts;
    text_.clear();
    ranges_.clear();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i) text_ += QStringLiteral(" · ");
        // Each part stands isolated, on one line.
        const QString part = qtext(isolatedLine(parts_[i].text));
        // The range is counted in the joined text and covers the part with its isolation marks but
        // not the separator. If the first part is 5 characters long with its marks, the separator
        // takes the next 3 and the second range starts at 8.
        ranges_.push_back(Range{int(text_.size()), int(part.size()), parts_[i].tone});
        text_ += part;
    }
    setAccessibleNameOf(this, plainText());
    updateGeometry();
    update();
}

QString StyledLine::readText() const {
    return plainForReading(plainText());
}

// Joined anew from the parts, without the isolation marks. Positions in ranges_ belong to text_
// and must not be used on this string.
QString StyledLine::plainText() const {
    QString text;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i) text += QStringLiteral(" · ");
        text += qtext(parts_[i].text);
    }
    return text;
}

int StyledLine::lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

// A line is as tall as it is when painted: the isolation marks around each
// part may come from a taller fallback font, which moves the baseline down.
int StyledLine::drawnHeight(const QString& line) const {
    return std::max(lineHeight(), laidOutLineHeight(font(), line));
}

std::vector<StyledLine::Shown> StyledLine::shownLines(int width) const {
    std::vector<Shown> shown;
    if (text_.isEmpty()) return shown;
    // A widget without a width yet still gets a layout, at one pixel, instead of a zero or
    // negative line width.
    width = std::max(width, 1);
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
        // One line beyond the limit tells that the text goes on.
        if (int(spans.size()) > maxLines) break;
    }
    layout.endLayout();
    for (int i = 0; i < int(spans.size()) && i < maxLines; ++i) {
        const auto [start, length] = spans[std::size_t(i)];
        // The last allowed line is elided from its start to the end of the whole text, not just to
        // its own wrapped end; that excess is what brings in the ellipsis. If the limit were 2 and
        // lines started at 0, 40 and 75, the first would show characters 0 to 39 and the second
        // would elide everything from 40.
        if (i + 1 == maxLines && int(spans.size()) > maxLines)
            shown.push_back({QFontMetrics(font()).elidedText(text_.mid(start), Qt::ElideRight, width), start});
        else
            shown.push_back({text_.mid(start, length), start});
    }
    return shown;
}

QStringList StyledLine::visibleLines(int width) const {
    QStringList lines;
    for (const Shown& line : shownLines(width)) {
        // A wrapped line can end in the space it broke at, which is trimmed along with the removal
        // of the marks.
        lines << plainForReading(line.text).trimmed();
    }
    return lines;
}

int StyledLine::heightForWidth(int width) const {
    // The lines, each as tall as it is drawn, and the font's room below the
    // last for what it draws past its descent (an underscore, a mark below).
    const auto lines = shownLines(width);
    int height = 0;
    for (const Shown& line : lines) height += drawnHeight(line.text);
    // With no text there are no lines, and the height of one line is kept instead.
    return std::max(height, lineHeight()) + inkRoomBelowLaidOut(font());
}

QSize StyledLine::sizeHint() const {
    // Rounded up with one pixel to spare, so that a line given exactly its hinted width does not
    // wrap through rounding.
    const int widest = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 1;
    // A longer text asks for 420 px and for the height its lines take when wrapped to that.
    const int width = std::min(widest, 420);
    return {width, heightForWidth(width)};
}

QSize StyledLine::minimumSizeHint() const { return {40, lineHeight()}; }

void StyledLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    painter.setPen(Theme::ink3().resolve(appearance));
    int y = 0;
    for (const Shown& line : shownLines(width())) {
        // The parts' colours, cut to what this line shows.
        QList<QTextLayout::FormatRange> formats;
        for (const Range& range : ranges_) {
            // Parts without a tone need no format: they are drawn with the painter's pen set
            // above.
            if (!range.tone) continue;
            // Turns positions in the joined text into positions in this line. A range at 8 of
            // length 10, on a line that starts at 12 and shows 20 characters, gives 0 to 6. A
            // range that lies wholly on another line ends at or before its own beginning and is
            // skipped.
            const int from = std::max(range.start, line.start) - line.start;
            const int to = std::min<int>(range.start + range.length, line.start + int(line.text.size())) - line.start;
            if (to <= from) continue;
            QTextLayout::FormatRange format;
            format.start = from;
            format.length = to - from;
            format.format.setForeground(partInk(range.tone, appearance));
            formats.append(format);
        }
        QTextLayout layout(line.text, font());
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine one = layout.createLine();
        // The text was wrapped already, so it gets four times the width to keep it from breaking
        // again; only this one line is laid out and drawn.
        if (one.isValid()) one.setLineWidth(std::max(width(), 1) * 4);
        layout.endLayout();
        layout.draw(&painter, QPointF(0, y));
        // Advances by the same measure that heightForWidth() adds up, or the last line would run
        // out of the widget.
        y += drawnHeight(line.text);
    }
}

// ---- Row ----

namespace {

// Assistive technologies meet a history row as a button that selects its run.
class HistoryRowAccessible : public QAccessibleWidget {
public:
    explicit HistoryRowAccessible(HistoryRow* row) : QAccessibleWidget(row, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Takes the same path as a click or a key. The cast holds because the factory below makes
        // this interface only for history rows.
        if (name == pressAction()) static_cast<HistoryRow*>(widget())->select();
    }
};

QAccessibleInterface* historyRowAccessible(const QString& className, QObject* object) {
    // The factory is asked about objects of other classes too. Returning null for those leaves
    // them to the other factories.
    if (className == QLatin1String(HistoryRow::staticMetaObject.className()) && object && object->isWidgetType())
        return new HistoryRowAccessible(static_cast<HistoryRow*>(object));
    return nullptr;
}

// Installed before any row exists: a row's interface is made (and kept) at
// its first accessibility event, already during its construction.
[[maybe_unused]] const bool historyRowsAccessible = (QAccessible::installFactory(historyRowAccessible), true);

} // namespace

HistoryRow::HistoryRow(AppModel& model, const HistoryRowPlan& plan, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tile_ = new Tile(Tone::neutral);
    tile_->contentLayout()->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    heading_ = new TextBlock;
    heading_->setTextFont(kitFont(13, QFont::DemiBold));
    heading_->setInk(Theme::ink());
    heading_->setWrapping(false);
    heading_->setElideMode(Qt::ElideRight);
    first->addWidget(heading_, 1);
    publishable_ = new Chip(QString(), Tone::neutral, false, false, ChipSize::large);
    first->addWidget(publishable_);
    verdict_ = new Chip(QString(), Tone::neutral, true, false, ChipSize::large);
    first->addWidget(verdict_);
    // 48 px is the width of the two 24 px buttons side by side.
    first->addSpacing(48); // keeps clear of the icon buttons
    tile_->contentLayout()->addLayout(first);
    details_ = new StyledLine;
    tile_->contentLayout()->addWidget(details_);
    error_ = new Caption(QString(), 12, Theme::badInk());
    error_->setMaxLines(2);
    tile_->contentLayout()->addWidget(error_);
    outer->addWidget(tile_);
    // Both buttons are children of the row and in no layout. They float over the tile, placed by
    // resizeEvent() and kept on top by apply().
    folder_ = new HistoryIconButton(QStringLiteral("folder"), qtext(std::string(HistoryTexts::archiveButton)), this);
    folder_->setObjectName(QStringLiteral("folderButton"));
    log_ = new HistoryIconButton(QStringLiteral("text.alignleft"), qtext(std::string(HistoryTexts::logButton)), this);
    log_->setObjectName(QStringLiteral("logButton"));
    AppModel* owner = &model;
    // The row is reused for later plans, so the record is read from the kept plan at the click and
    // not captured here.
    connect(folder_, &QAbstractButton::clicked, this, [this, owner] { owner->openArchive(plan_.record); });
    connect(log_, &QAbstractButton::clicked, this, [this] {
        // The callback is optional; while it is unset, a click on this button does nothing.
        if (showLog) showLog(plan_.id, plan_.position);
    });
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QString());
    apply(plan);
}

void HistoryRow::apply(const HistoryRowPlan& plan) {
    // Kept because the buttons and select() read it later, and because the section compares it
    // with the next plan to decide whether an update is needed.
    plan_ = plan;
    tile_->setTone(plan.selected ? Tone::brand : Tone::neutral);
    if (heading_->text() != qtext(plan.heading)) heading_->setText(qtext(plan.heading));
    publishable_->setVisible(plan.publishable.has_value());
    if (plan.publishable) {
        publishable_->setText(qtext(plan.publishable->text));
        setPlainHelp(publishable_, qtext(plan.publishableHelp));
    }
    verdict_->setVisible(plan.verdict.has_value());
    if (plan.verdict) {
        verdict_->setText(qtext(plan.verdict->text));
        verdict_->setTone(kitTone(plan.verdict->tone));
    }
    details_->setParts(plan.details);
    error_->setVisible(plan.error.has_value());
    const QString error = plan.error ? qtext(*plan.error) : QString();
    if (error_->text() != error) error_->setText(error);
    folder_->setEnabled(plan.archiveEnabled);
    setPlainHelp(this, qtext(plan.help));
    setAccessibleNameOf(this, qtext(plan.heading));
    // Read when the row takes the focus: what its lines show, then its help.
    QStringList read;
    if (plan.publishable) read << qtext(plan.publishable->text);
    if (plan.verdict) read << qtext(plan.verdict->text);
    read << details_->plainText();
    if (plan.error) read << error;
    read << qtext(plan.help);
    // Empty pieces are dropped first, or the join would leave stray full stops in what is read.
    read.removeAll(QString());
    setAccessibleDescriptionOf(this, read.join(QStringLiteral(". ")));
    // A button below the tile in the stacking order would be covered and would get no clicks.
    folder_->raise();
    log_->raise();
}

// Changes nothing in the row itself: the brand tone appears only when a later plan arrives with
// its selected flag set.
void HistoryRow::select() { model_.selectDetailRun(plan_.id); }

void HistoryRow::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release and only inside the row, so a press can be called off by dragging the
    // pointer away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) select();
    QWidget::mouseReleaseEvent(event);
}

void HistoryRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        select();
        // Returning here leaves the event accepted, so a space does not also travel on to a parent
        // that might scroll by it.
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistoryRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At the tile's top trailing corner, 2 px above its inset.
    const int right = width() - 10;
    // In a row 400 px wide the right limit is 390: the log button goes to 366 and the folder
    // button to 342, both at a height of 5.
    log_->move(right - log_->width(), 7 - 2);
    folder_->move(right - log_->width() - folder_->width(), 7 - 2);
}

// ---- Section ----

HistorySection::HistorySection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    count_ = new Chip(QString(), Tone::neutral);
    auto* label = new SectionLabel(qtext(std::string(HistoryTexts::title)), count_);
    layout->addWidget(label);
    empty_ = new Caption(QString(), 12, Theme::ink3());
    layout->addWidget(empty_);
    // The list gets the section's label as its heading, and its rows layout is handed to the keyed
    // container below, which fills it.
    list_ = new RowList(nullptr, this);
    list_->setHeading(label);
    rowsLayout_ = list_->rowsLayout();
    rowsLayout_->setSpacing(6);
    layout->addWidget(list_);
    // The callbacks give a row's key, make a row and update one. They use the section through a
    // plain pointer, which holds because the section owns the container.
    rows_ = std::make_unique<LazyKeyedRows<std::string, HistoryRow, HistoryRowPlan>>(
        rowsLayout_, 0, LazyKeyedRows<std::string, HistoryRow, HistoryRowPlan>::Options{6, eagerRows, rowHeight},
        [](const HistoryRowPlan& row) { return row.key; },
        [this](const HistoryRowPlan& rowPlan) {
            auto* row = new HistoryRow(model_, rowPlan);
            // The section's callback is looked up at the click, not when the row is made, so it
            // may be set or changed after rows exist.
            row->showLog = [this](const std::string& id, std::size_t position) {
                if (showLog) showLog(id, position);
            };
            return row;
        },
        [](HistoryRow& row, const HistoryRowPlan& rowPlan) {
            // A row whose plan is equal is left untouched, which spares its texts, layout and
            // accessible description from being set again.
            if (row.plan() != rowPlan) row.apply(rowPlan);
        });
    setObjectName(QStringLiteral("historySection"));
}

// Rows are looked up by key, so the run's id has to be turned into one first.
HistoryRow* HistorySection::row(const std::string& runId) const { return rows_->row(HistoryRowPlan::keyOf(runId)); }

std::vector<HistoryRow*> HistorySection::rows() const { return rows_->rows(); }

void HistorySection::apply(const HistoryPlan& plan) {
    // A missing count or note only hides its widget; the old text stays in it until a plan brings
    // a new one.
    count_->setVisible(plan.count.has_value());
    if (plan.count) count_->setText(qtext(*plan.count));
    empty_->setVisible(plan.emptyText.has_value());
    if (plan.emptyText && empty_->text() != qtext(*plan.emptyText)) empty_->setText(qtext(*plan.emptyText));

    // Reconciled by key: rows that stay keep their widgets (and focus); rows
    // out of sight are made when they come near it.
    rows_->apply(plan.rows);
    // An empty list would keep the section's spacing below the note.
    list_->setVisible(!plan.rows.empty());
}

} // namespace tessaline
