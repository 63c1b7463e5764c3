/*
 * Builds the header's widgets once and afterwards only refills them. apply() keeps the plan,
 * passes its texts and states to the widgets and ends by arranging the actions. The title has a
 * path of its own because its cut depends on the width: apply() stores the whole title, and
 * fitTitle() shortens it then and again whenever the title widget is resized. The buttons call the
 * model, and the archive button takes its record from the plan kept last.
 */
#include "views/detail/detail_header.h"

#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/forge_badge.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// Made without a parent: adding the line to the header's layout hands it over. It stays hidden
// until setShown() gets a text for it.
SelectableText* failureLine(const Ink& ink) {
    auto* line = new SelectableText;
    line->setFont(kitFont(11.5));
    line->setInk(ink);
    line->hide();
    return line;
}

// A failure of the header: the forge's or the bot's error may hold line
// breaks; the header shows it as one paragraph, wrapped to its width.
void setShown(SelectableText* line, const std::optional<std::string>& text) {
    line->setVisible(text.has_value());
    const QString value = text ? outsideLine(qtext(*text)) : QString();
    // An unchanged text is not set again, which spares a new layout and keeps what the user has
    // selected.
    if (line->text() != value) line->setText(value);
    setAccessibleNameOf(line, value);
}

} // namespace

DetailHeader::DetailHeader(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 13); // one more below for the line
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    number_ = new TextBlock;
    number_->setTextFont(kitFont(12.5, QFont::DemiBold, FontDesign::monospaced));
    number_->setInk(Theme::ink3());
    // The number is neither wrapped nor elided. The title has the row's only stretch, so it is the
    // title that gives way in a narrow window.
    number_->setWrapping(false);
    number_->setElideMode(Qt::ElideNone);
    titleRow->addWidget(number_, 0, Qt::AlignTop);
    title_ = new SelectableText;
    title_->setFont(kitFont(14, QFont::DemiBold));
    title_->setInk(Theme::ink());
    title_->setObjectName(QStringLiteral("detailTitle"));
    // Room for the two lines that fitTitle() allows, with 6 px to spare.
    title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2 + 6);
    titleRow->addWidget(title_, 1, Qt::AlignTop);
    // The title's width is settled by the layout, not here, so its resize events are watched to
    // fit the text again.
    title_->installEventFilter(this);
    titleRow->addSpacing(8);
    state_ = new Chip(QString(), Tone::neutral, false, false, ChipSize::large);
    titleRow->addWidget(state_, 0, Qt::AlignTop);
    layout->addLayout(titleRow);

    authorRow_ = new QHBoxLayout;
    authorRow_->setSpacing(6);
    author_ = new TextBlock;
    author_->setTextFont(kitFont(12));
    author_->setInk(Theme::ink3());
    author_->setWrapping(false);
    author_->setElideMode(Qt::ElideMiddle);
    authorRow_->addWidget(author_);
    // The forge badge goes right after the author (inserted at 1), then the rest of the row.
    authorRow_->addStretch(1);
    layout->addLayout(authorRow_);

    links_ = new QWidget;
    auto* links = new QHBoxLayout(links_);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(8);
    browser_ = new ThemeButton(qtext(std::string(DetailTexts::openInBrowser)), ThemeButton::Kind::secondary, true);
    browser_->setObjectName(QStringLiteral("browserButton"));
    refresh_ = new ThemeButton(qtext(std::string(DetailTexts::refresh)), ThemeButton::Kind::secondary, true);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    // A layout inside the button puts the spinner at its left edge, over the button's own face.
    // apply() moves the title aside by spinnerRoom while the spinner shows.
    auto* face = new QHBoxLayout(refresh_);
    face->setContentsMargins(8, 0, 0, 1);
    spinner_ = new Spinner(11);
    spinner_->hide();
    face->addWidget(spinner_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    face->addStretch(1);
    links->addWidget(browser_);
    links->addWidget(refresh_);

    reviews_ = new QWidget;
    auto* reviews = new QHBoxLayout(reviews_);
    reviews->setContentsMargins(0, 0, 0, 0);
    reviews->setSpacing(8);
    review_ = new ThemeButton(qtext(std::string(DetailTexts::reviewAgain)), ThemeButton::Kind::primary, true);
    review_->setObjectName(QStringLiteral("reviewButton"));
    archive_ = new ThemeButton(qtext(std::string(DetailTexts::openArchive)), ThemeButton::Kind::secondary, true);
    archive_->setObjectName(QStringLiteral("archiveButton"));
    reviews->addWidget(review_);
    reviews->addWidget(archive_);
    for (ThemeButton* button : {browser_, refresh_, review_, archive_}) dimWhenDisabled(button);

    // The grid stays empty here. arrangeActions() places the two groups in it as whole widgets, so
    // the buttons inside them never change places.
    actions_ = new QGridLayout;
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setHorizontalSpacing(8);
    actions_->setVerticalSpacing(6);
    layout->addLayout(actions_);

    blocker_ = new Caption(QString(), 11.5, Theme::ink2());
    blocker_->hide();
    layout->addWidget(blocker_);
    refreshFailure_ = failureLine(Theme::ink2());
    layout->addWidget(refreshFailure_);
    reloadFailure_ = failureLine(Theme::badInk());
    layout->addWidget(reloadFailure_);

    // The handlers keep a plain pointer to the model, which therefore has to outlive the header.
    AppModel* owner = &model;
    connect(browser_, &QAbstractButton::clicked, this, [owner] { owner->openShownMergeRequestInBrowser(); });
    connect(refresh_, &QAbstractButton::clicked, this, [owner] { owner->refreshDetail(); });
    connect(review_, &QAbstractButton::clicked, this, [owner] { owner->reviewShownMergeRequest(); });
    connect(archive_, &QAbstractButton::clicked, this, [this, owner] {
        // Reads the plan at the moment of the click, so a later apply() changes what is opened;
        // without a record nothing happens.
        if (plan_.archiveRecord) owner->openArchive(*plan_.archiveRecord);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("detailHeader"));
    // The grid is still empty, so the count test in arrangeActions() lets this first call through
    // whatever the width is.
    arrangeActions();
}

void DetailHeader::apply(const DetailHeaderPlan& plan) {
    plan_ = plan;
    if (number_->text() != qtext(plan.number)) number_->setText(qtext(plan.number));
    // Outside text stands isolated beside the number and the chip.
    // At most two lines: a title from the forge may be any length.
    QString shown = qtext(plan.title);
    // Bounds the layout work in fitTitle(), which would otherwise grow with whatever length the
    // title has.
    if (shown.size() > 1000) {
        int cut = 1000;
        // A cut must not split a surrogate pair. With a pair at indices 999 and 1000 the cut moves
        // back to 999, so the whole character goes instead of leaving half of it before the
        // ellipsis.
        if (shown.at(cut - 1).isHighSurrogate()) --cut;
        shown = shown.left(cut) + QChar(0x2026);
    }
    // The forge's title is outside text, on one line however many it holds;
    // our own fallback is not.
    titleText_ = outsideLine(shown);
    titleIsolated_ = plan.title != DetailTexts::untitled;
    fitTitle();
    // The accessible name comes from the plan's title, not from the text shortened for display.
    setAccessibleNameOf(title_, readingName(qtext(plan.title)));
    state_->setVisible(plan.stateChip.has_value());
    if (plan.stateChip) {
        state_->setText(qtext(plan.stateChip->text));
        state_->setTone(kitTone(plan.stateChip->tone));
        setPlainHelp(state_, qtext(plan.stateHelp));
    }
    const QString author = qtext(plan.authorLine);
    if (author_->text() != author) author_->setText(author);
    setAccessibleNameOf(author_, author);
    // The badge is replaced only when the forge changes; the dynamic property records which forge
    // the present badge was made for. On the first call there is no badge, and deleting null does
    // nothing. Deleting an old one also takes it out of the row, so index 1 is again the place
    // right after the author.
    if (!forge_ || forge_->property("forge").toString() != qtext(plan.forge)) {
        delete forge_;
        forge_ = new ForgeBadge(qtext(plan.forge));
        forge_->setProperty("forge", qtext(plan.forge));
        authorRow_->insertWidget(1, forge_);
    }

    setPlainHelp(browser_, qtext(plan.openHelp));
    const QString refreshTitle = qtext(plan.refreshTitle);
    refresh_->setLeadingRoom(plan.refreshing ? spinnerRoom : 0);
    if (refresh_->text() != refreshTitle) {
        refresh_->setText(refreshTitle);
        refresh_->updateGeometry();
    }
    setAccessibleNameOf(refresh_, qtext(plan.refreshTitle));
    spinner_->setVisible(plan.refreshing);
    refresh_->setEnabled(plan.refreshEnabled);
    setPlainHelp(refresh_, qtext(plan.refreshHelp));
    review_->setKind(plan.reviewPrimary ? ThemeButton::Kind::primary : ThemeButton::Kind::secondary);
    review_->setEnabled(plan.reviewEnabled);
    setPlainHelp(review_, qtext(plan.reviewHelp));
    archive_->setEnabled(plan.archiveEnabled);
    setPlainHelp(archive_, qtext(plan.archiveHelp));
    setAccessibleDescriptionOf(archive_, qtext(plan.archiveHelp));

    blocker_->setVisible(plan.blockerNote.has_value());
    const QString note = plan.blockerNote ? qtext(*plan.blockerNote) : QString();
    if (blocker_->text() != note) blocker_->setText(note);
    setShown(refreshFailure_, plan.refreshFailure);
    setShown(reloadFailure_, plan.reloadFailure);
    // Comes last because a new refresh title, or the room for the spinner, can change the width
    // the links group needs.
    arrangeActions();
}

QString DetailHeader::authorText() const { return author_->text(); }

// isVisibleTo() asks only whether the line is hidden within the header, so this also answers
// correctly while the window itself is not shown, when isVisible() would be false.
QString DetailHeader::blockerNote() const { return blocker_->isVisibleTo(this) ? blocker_->text() : QString(); }
QString DetailHeader::refreshFailure() const {
    return refreshFailure_->isVisibleTo(this) ? refreshFailure_->text() : QString();
}
QString DetailHeader::reloadFailure() const {
    return reloadFailure_->isVisibleTo(this) ? reloadFailure_->text() : QString();
}

namespace {

// The text on at most `lines` lines of `width` in `font`, its last line
// elided when the text needs more.
QString withinLines(const QString& text, const QFont& font, int width, int lines) {
    // Lays the text out only as far as one line beyond the limit, which is enough to know that it
    // does not fit.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lastStart = 0;
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Remembers where the last allowed line begins. With a limit of 2 and lines starting at 0,
        // 30 and 58, it keeps 30 and the third line ends the loop. Characters 0 to 29 then stay as
        // they are, and everything from 30 on is elided to one line.
        if (++count == lines) lastStart = line.textStart();
        if (count > lines) break;
    }
    layout.endLayout();
    if (count <= lines) return text;
    // A little room: the edit wraps the shortened text by its own measure.
    return text.left(lastStart) +
           QFontMetrics(font).elidedText(text.mid(lastStart), Qt::ElideRight, std::max(1, width - 4));
}

} // namespace

void DetailHeader::fitTitle() {
    QString shown = titleText_;
    const int width = title_->width() - 2 * title_->frameWidth();
    // Without a usable width the whole title is set; the resize event that brings a width fits it
    // later.
    if (width > 0) {
        const QString fitted = withinLines(shown, title_->font(), width, 2);
        if (fitted != shown) shown = fitted;
    }
    // The isolation goes on after the cut, so that eliding can never remove its closing mark.
    if (titleIsolated_) shown = isolated(shown);
    if (title_->text() != shown) title_->setText(shown);
}

bool DetailHeader::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the title handles the event, but the title's width is already the new
    // one. The event is passed on so that the title can do its own resizing too.
    if (watched == title_ && event->type() == QEvent::Resize) fitTitle();
    return QWidget::eventFilter(watched, event);
}

void DetailHeader::arrangeActions() {
    // One row when both groups and 8 px between them fit, else two rows.
    const int available = width() - 32;
    // The 32 px taken off above are the layout's side margins of 16 each. A header 420 px wide
    // leaves 388: groups of 200 and 180 need exactly 388 and share a row, while 200 and 190 need
    // 398 and are split.
    const int needed = links_->sizeHint().width() + 8 + reviews_->sizeHint().width();
    const bool two = width() > 0 && needed > available;
    // Runs on each resize, so it leaves the layout alone when the arrangement is already right.
    // The count is 2 only once both groups have been placed.
    if (two == twoRows_ && actions_->count() == 2) return;
    twoRows_ = two;
    actions_->removeWidget(links_);
    actions_->removeWidget(reviews_);
    // Clears the stretch that a one-row arrangement gave to column 0.
    actions_->setColumnStretch(0, 0);
    actions_->setColumnStretch(1, 0);
    if (two) {
        actions_->addWidget(links_, 0, 0, Qt::AlignLeft);
        actions_->addWidget(reviews_, 1, 0, Qt::AlignLeft);
    } else {
        actions_->addWidget(links_, 0, 0, Qt::AlignLeft);
        actions_->addWidget(reviews_, 0, 1, Qt::AlignRight);
        // Column 0 takes all the spare width, which pushes the review group to the right edge.
        actions_->setColumnStretch(0, 1);
    }
}

void DetailHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeActions();
}

void DetailHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Colours are resolved at each paint, so a change of appearance needs no more than a repaint.
    const Appearance appearance = currentAppearance();
    painter.fillRect(rect(), Theme::sunken().resolve(appearance));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::line().resolve(appearance));
}

} // namespace tessaline
