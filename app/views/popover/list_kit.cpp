/*
 * Turns plan values into themed widgets: the plan's colours and tones are mapped to those of the
 * theme, and rows, section frames and note lines are filled with the result. A row builds its
 * fixed widgets once, and display() then updates them in place, comparing the new plan with the
 * last one to skip work that is not needed. Only the markers in front of the title are thrown away
 * and made anew. The description read from the keyboard is put together last, since it draws on
 * the stored plan and on the author line. A list section sets up a heading, a place for rows and a
 * place for notes, all of which start empty apart from the title.
 */
#include "views/popover/list_kit.h"

#include "model/app_model.h"
#include "views/kit/chips.h"
#include "views/kit/dots.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/row_list.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/tile.h"

#include <QBoxLayout>
#include <QPainter>

namespace tessaline {

const ThemeColor& themeColor(PlanColor color) {
    switch (color) {
    case PlanColor::ink: return Theme::ink();
    case PlanColor::ink2: return Theme::ink2();
    case PlanColor::ink3: return Theme::ink3();
    case PlanColor::brand: return Theme::brand();
    case PlanColor::brandInk: return Theme::brandInk();
    case PlanColor::good: return Theme::good();
    case PlanColor::goodInk: return Theme::goodInk();
    case PlanColor::warn: return Theme::warn();
    case PlanColor::holdInk: return Theme::holdInk();
    case PlanColor::bad: return Theme::bad();
    case PlanColor::badInk: return Theme::badInk();
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new enumerator is not handled.
    return Theme::ink();
}

Tone themeTone(PlanTone tone) {
    switch (tone) {
    case PlanTone::good: return Tone::good;
    case PlanTone::brand: return Tone::brand;
    case PlanTone::hold: return Tone::hold;
    case PlanTone::bad: return Tone::bad;
    case PlanTone::neutral: return Tone::neutral;
    }
    // As with the colours, a value outside the cases falls back to the plainest choice.
    return Tone::neutral;
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Keeps "no text" apart from "empty text": an empty string comes back as a value that is present,
// not as nullopt.
std::optional<QString> qt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

namespace {

// The eye of a human-review row: a 14-pixel wide symbol in ink3.
class EyeMark : public QWidget {
public:
    explicit EyeMark(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(14, 14);
        // The mark is only a drawing, so this name is what a screen reader has to go by.
        setAccessibleName(QStringLiteral("Chce i lidské review"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()), QStringLiteral("eye"), Theme::ink3().resolve());
    }
};

} // namespace

// The link, header and detail start with placeholders such as number 0 and no project; the row has
// nothing real to show until the first display(). Parts made without a parent get one when they
// are added to a layout.
MRRow::MRRow(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    link_ = new MRLink(model, 0, std::nullopt, {});
    tile_ = mrRowTile(link_, this);
    outer->addWidget(tile_);
    lines_ = new MRLines(2);
    header_ = new MRHeader(0, std::nullopt);
    trailing_ = new TextBlock({}, header_);
    // The trailing text neither wraps nor is shortened, and the fixed policy holds it at its size
    // hint, so it stays readable in full when the row is narrow.
    trailing_->setWrapping(false);
    trailing_->setElideMode(Qt::ElideNone);
    trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    trailing_->hide();
    header_->trailingLayout()->addWidget(trailing_, 0, Qt::AlignVCenter);
    detail_ = new MRDetail(model, std::nullopt);
    author_ = new AuthorLine(std::nullopt, std::nullopt, Theme::ink2(), 2);
    detail_->contentLayout()->addWidget(author_, 1);
    lines_->addLine(header_);
    lines_->addLine(detail_);
    link_->contentLayout()->addWidget(lines_);
}

void MRRow::setTone(Tone tone) { tile_->setTone(tone); }

void MRRow::showMarkers(const MRRowPlan& plan) {
    for (QWidget* marker : markers_) {
        // Deletion is deferred, so the old marker must leave the layout now; otherwise it would
        // still hold a place beside the new ones.
        header_->markerLayout()->removeWidget(marker);
        marker->deleteLater();
    }
    markers_.clear();
    if (plan.dot) {
        const Ink ink = themeColor(plan.dot->color);
        // Both branches are cast to QWidget* because the conditional operator needs a common type,
        // and neither dot class converts to the other.
        QWidget* dot = plan.dot->kind == DotPlan::Kind::status
                           ? static_cast<QWidget*>(new StatusDot(ink))
                           : static_cast<QWidget*>(new QueueDot(plan.dot->kind == DotPlan::Kind::filled, ink));
        dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        markers_.push_back(dot);
    }
    if (plan.eyeMarker) markers_.push_back(new EyeMark);
    for (const auto& chipPlan : plan.chips) {
        auto* chip = new Chip(qt(chipPlan.text), themeTone(chipPlan.tone), chipPlan.dot);
        if (!chipPlan.help.empty()) setPlainHelp(chip, qt(chipPlan.help));
        setAccessibleNameOf(chip, qt(chipPlan.text));
        markers_.push_back(chip);
    }
    // Added in the order collected: the dot, the eye, then the chips as the plan lists them.
    for (QWidget* marker : markers_) header_->markerLayout()->addWidget(marker, 0, Qt::AlignVCenter);
}

void MRRow::display(const MRRowPlan& plan) {
    // The flag is needed besides the comparison: a first plan equal to a default one would
    // otherwise count as already shown, and the row would keep its placeholders.
    if (shown_ && plan == plan_) return;
    const bool first = !shown_;
    shown_ = true;
    // Both parts are compared, since the same number can occur in two projects: going from 12 in
    // one to 12 in another must still change the link's target.
    if (first || plan.iid != plan_.iid || plan.project != plan_.project) {
        link_->setTarget(plan.iid, plan.project);
        header_->setIid(plan.iid);
        detail_->setProject(plan.project);
    }
    // Markers are replaced only when one of their own fields differs, so a new title or author
    // leaves the existing chips alone.
    if (first || plan.dot != plan_.dot || plan.eyeMarker != plan_.eyeMarker || plan.chips != plan_.chips)
        showMarkers(plan);
    header_->setTitle(qt(plan.title));
    link_->setHelp(qt(plan.linkHelp));
    // Number "12" with the title "Oprava" gives "12 Oprava"; without a title the number stands
    // alone, with no space after it.
    setAccessibleNameOf(link_, qt(plan.number + (plan.title ? " " + *plan.title : std::string())));
    if (plan.trailing) {
        trailing_->setTextFont(plan.trailingIsAction ? kitFont(12, QFont::DemiBold) : kitFont(12));
        trailing_->setText(qt(*plan.trailing));
        trailing_->setInk(themeColor(plan.trailingColor));
        // Passed on even when empty, because the widget is reused and may carry the help of an
        // earlier plan.
        setPlainHelp(trailing_, plan.trailingHelp.empty() ? QString() : qt(plan.trailingHelp));
        trailing_->show();
    } else {
        trailing_->hide();
    }
    if (first || plan.accessories != plan_.accessories) header_->reserveAccessories(plan.accessories);
    author_->setTexts(qt(plan.author), qt(plan.detail));
    author_->setDetailInk(themeColor(plan.detailColor));
    author_->setLines(plan.detailLines);
    // Stored only now, because the comparisons above need the previous plan, and before
    // describeLink(), which reads the stored one.
    plan_ = plan;
    describeLink();
}

void MRRow::setExtraReadLines(const QStringList& lines) {
    if (lines == extraReadLines_) return;
    // Kept apart from the plan, so these lines stay when display() brings a new one.
    extraReadLines_ = lines;
    describeLink();
}

// A row read from the keyboard is its link: named by the number and title, it
// reads the rest of what the row shows as its description.
void MRRow::describeLink() {
    QStringList lines;
    for (const auto& chip : plan_.chips)
        lines << qt(chip.text);
    if (plan_.trailing) lines << qt(*plan_.trailing);
    // Taken from the author line itself, so display() has to set its texts before this runs.
    lines << author_->plainText();
    lines << extraReadLines_;
    link_->setReadLines(lines);
}

// Removes the heading's spacers and gives their room to the trailing widget. A heading whose
// layout is not a horizontal box is left as it is.
void stretchTrailing(SectionLabel* heading, QWidget* trailing) {
    auto* row = qobject_cast<QHBoxLayout*>(heading->layout());
    if (!row) return;
    // Goes backwards because taking an item shifts those after it: with spacers at 1 and 2, a
    // forward loop would remove the first and step over the second.
    for (int i = row->count() - 1; i >= 0; --i) {
        // takeAt() hands the item over to the caller, so it has to be deleted here.
        if (row->itemAt(i)->spacerItem()) delete row->takeAt(i);
    }
    row->setStretchFactor(trailing, 1);
}

ListSection::ListSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* trailing = new QWidget;
    trailing_ = new QHBoxLayout(trailing);
    trailing_->setContentsMargins(0, 0, 0, 0);
    trailing_->setSpacing(6);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    heading_ = new SectionLabel(title, trailing);
    setAccessibleNameOf(heading_, title);
    // The label must already exist with the trailing widget in it, as this rearranges the label's
    // own layout.
    stretchTrailing(heading_, trailing);
    body_->addWidget(heading_);
    list_ = new RowList(nullptr, this);
    list_->setHeading(heading_);
    rows_ = list_->rowsLayout();
    // Rows stand 6 apart, while the body's own spacing is 0, so no gap is added between the
    // heading, the list and the notes.
    rows_->setSpacing(6);
    body_->addWidget(list_);
    notes_ = new QVBoxLayout;
    notes_->setSpacing(6);
    notes_->setContentsMargins(0, 0, 0, 0);
    body_->addLayout(notes_);
    // As tall as its rows at the width it is given: a cap at its size hint (measured
    // at another width) would cut rows whose lines wrap.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

NoteLine::NoteLine(double size, const Ink& ink, QWidget* parent) : Caption({}, size, ink, FontDesign::regular, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tells the layout that the height depends on the width, so a note that wraps gets the height
    // its lines need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Starts hidden and stays so until showText() is given a text.
    hide();
}

void NoteLine::showText(const std::optional<std::string>& text) {
    if (!text) {
        // A hidden widget takes no room in its layout, so a missing note leaves no blank line. The
        // old text stays set but is replaced before the line is shown again.
        setVisible(false);
        return;
    }
    setText(qt(*text));
    setAccessibleNameOf(this, qt(*text));
    setVisible(true);
}

} // namespace tessaline
