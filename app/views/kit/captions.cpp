/*
 * Builds the kit's text lines by setting font, ink and size policy on text blocks and stacking
 * them in layouts. Hints turns its placement into margins once, in the constructor, while the
 * space above it is left to addHints, which puts it into the surrounding layout. SectionLabel
 * keeps two forms of its title: capitals for drawing and the given spelling for assistive
 * technologies.
 */
#include "views/kit/captions.h"

#include "views/kit/accessibility.h"
#include "views/kit/cards.h"
#include "views/kit/outside_text.h"

#include <QLocale>
#include <QVBoxLayout>

namespace tessaline {

Caption::Caption(const QString& text, double size, const Ink& ink, FontDesign design, QWidget* parent)
    : TextBlock(text, parent) {
    setTextFont(kitFont(size, QFont::Normal, design));
    setInk(ink);
}

Hint::Hint(const QString& text, const Ink& tint, QWidget* parent) : Caption(text, 11, tint, FontDesign::regular, parent) {
    // With height-for-width set, a layout asks how tall the text is at the width it gets, and the
    // fixed vertical policy holds the hint to that height. A fresh QSizePolicy has the flag off.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ResultHint::ResultHint(const QString& text, bool isError, QWidget* parent) : QWidget(parent), isError_(isError) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (isError) {
        auto* line = new SelectableText(text, this);
        line->setFont(kitFont(11));
        setAccessibleNameOf(line, text);
        line->setInk(Theme::badInk());
        line_ = line;
    } else {
        line_ = new Hint(text, Theme::goodInk(), this);
    }
    layout->addWidget(line_);
}

QString ResultHint::text() const {
    if (auto* selectable = qobject_cast<SelectableText*>(line_)) return selectable->text();
    // The constructor makes either a SelectableText or a Hint, and a Hint is a TextBlock, so this
    // cast holds. A third kind of line would need its own branch here.
    return static_cast<TextBlock*>(line_)->text();
}

int Hints::topSpace() const { return placement_ == Placement::attached ? -2 : 0; }

void addHints(QBoxLayout* layout, Hints* hints) {
    // For attached hints this adds −2 before the stack, so it starts two pixels higher.
    if (hints->topSpace() != 0) layout->addSpacing(hints->topSpace());
    layout->addWidget(hints);
}

Hints::Hints(Placement placement, QWidget* parent) : QWidget(parent), placement_(placement) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    lines_ = new QVBoxLayout;
    lines_->setSpacing(5);
    lines_->setContentsMargins(0, 0, 0, 0);
    switch (placement) {
    case Placement::footer: outer->setContentsMargins(0, 0, 0, 3); break;
    case Placement::attached: outer->setContentsMargins(0, 0, 0, 10); break;
    case Placement::beneath: outer->setContentsMargins(0, 0, 0, 10); break;
    case Placement::page: break;
    case Placement::row: {
        auto* row = new CardRow(this);
        row->contentLayout()->addLayout(lines_, 1);
        outer->addWidget(row);
        // The lines already sit in the card row's layout; going on to the end would add the same
        // layout to a second parent.
        return;
    }
    }
    outer->addLayout(lines_);
}

Hints::Hints(const QString& text, const Ink& tint, Placement placement, QWidget* parent) : Hints(placement, parent) {
    addHint(new Hint(text, tint));
}

// The layout makes the line a child of the widget it lies in, which then owns it.
void Hints::addHint(QWidget* line) { lines_->addWidget(line); }

SectionLabel::SectionLabel(const QString& title, QWidget* trailing, QWidget* parent) : QWidget(parent) {
    // Comes before the naming below, because Qt keeps the interface it makes at a widget's first
    // accessibility event. Repeated calls do nothing.
    installKitAccessibility();
    setAccessibleNameOf(this, title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 7);
    row->setSpacing(6);
    title_ = new TextBlock(upperCased(title), this);
    title_->setWrapping(false);
    title_->setElideMode(Qt::ElideRight);
    title_->setTextFont(kitFont(11, QFont::DemiBold, FontDesign::regular, 0.8));
    title_->setInk(Theme::ink3());
    setAccessibleNameOf(title_, title);
    // Maximum lets the title shrink and elide but not grow past its text, so trailing content
    // stands right beside it and the stretch takes the rest.
    title_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

QString SectionLabel::shownTitle() const { return title_->text(); }

// The locale is fixed, so the capitals do not depend on the system's language.
QString SectionLabel::upperCased(const QString& title) { return QLocale(QLocale::Czech, QLocale::Czechia).toUpper(title); }

} // namespace tessaline
