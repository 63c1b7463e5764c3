/*
 * Builds the page where a brief is picked and its text edited, and keeps it in step with a
 * BriefsDraft. User actions go one way: the picker, the editor and the three buttons call the
 * draft and leave the other widgets alone. The draft's changed signal runs sync(), which copies
 * the draft's state back into the widgets. Two guards keep this circle from feeding itself: the
 * picker's signals are blocked while it is set, and syncing_ marks text that the program puts in
 * the editor. shownText_ tells sync() whether the editor already shows the draft's text.
 */
#include "views/settings/briefs_tab.h"

#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/fonts.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/surface.h"
#include "views/kit/theme_button.h"
#include "views/settings/page_controls.h"

#include <QPainter>
#include <QShowEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// The editor's ground: the sunken surface with a hairline border.
class EditorSurface : public QWidget {
public:
    explicit EditorSurface(QWidget* parent) : QWidget(parent) {}

protected:
    // Colours are resolved in every paint, so a change of appearance needs a repaint and no stored
    // state.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Appearance appearance = currentAppearance();
        paintSurface(painter, QRectF(rect()), Theme::sunken().resolve(appearance), Theme::line().resolve(appearance),
                     8, false, appearance);
    }
};

// A plain-text editor that takes its text colour from the theme at paint time.
class BriefEditor : public QPlainTextEdit {
public:
    explicit BriefEditor(QWidget* parent) : QPlainTextEdit(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor ink = Theme::ink().resolve(currentAppearance());
        // Setting a palette asks for another paint, so it is done only when the ink differs; the
        // next paint finds the colours equal and leaves the palette alone.
        if (palette().color(QPalette::Text) != ink) {
            QPalette p = palette();
            p.setColor(QPalette::Text, ink);
            // A transparent base lets the EditorSurface behind the editor show through.
            p.setColor(QPalette::Base, Qt::transparent);
            setPalette(p);
        }
        QPlainTextEdit::paintEvent(event);
    }
};

// Finds the brief by equality and returns its position, the number the picker uses as a segment's
// value. A brief that is not in the list gives 0, the first segment.
int briefIndex(const BriefTemplate::Brief& brief) {
    const auto& all = BriefTemplate::briefs();
    for (int index = 0; index < int(all.size()); ++index)
        if (all[index] == brief) return index;
    return 0;
}

} // namespace

BriefsTab::BriefsTab(BriefsHost& host, QWidget* parent) : QWidget(parent), draft_(host) {
    auto* bar = new BottomBar;
    page_ = new CardsPage(false, nullptr, bar, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);
    QVBoxLayout* column = page_->cardsLayout();
    column->setSpacing(12);

    QVector<SegmentedTabs::Segment> segments;
    const auto& briefs = BriefTemplate::briefs();
    // Each segment carries its position in briefs() as its value, so the order of that list is
    // what ties the picker, the handler below and briefIndex() together.
    for (int index = 0; index < int(briefs.size()); ++index)
        segments.append({QVariant(index), QString::fromStdString(briefs[index].title), std::nullopt, false});
    picker_ = new SegmentedTabs(segments, QVariant(0));
    picker_->setAccessibleName(QStringLiteral("Brief"));
    picker_->setFocusPolicy(Qt::StrongFocus);
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(picker_, &SegmentedTabs::selectionChanged, this, [this](const QVariant& value) {
        const auto& all = BriefTemplate::briefs();
        // toInt() gives 0 for a value that is not a number, which would pass the range check as
        // the first brief.
        const int index = value.toInt();
        if (index >= 0 && index < int(all.size())) draft_.choose(all[index]);
    });
    column->addWidget(picker_);

    // front() has no answer for an empty list, so there must be at least one brief.
    card_ = new SettingsCard(QString::fromStdString(briefs.front().title), QStringLiteral("doc.text"));
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* about = new CardRow(card_);
    auto* aboutStack = new QVBoxLayout;
    aboutStack->setSpacing(3);
    purpose_ = new Hint(QString(), Theme::ink3());
    note_ = new PathNote(QString(), QString());
    aboutStack->addWidget(purpose_);
    aboutStack->addWidget(note_);
    about->contentLayout()->addLayout(aboutStack, 1);
    card_->contentLayout()->addWidget(about);

    auto* surface = new EditorSurface(card_);
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(8, 8, 8, 8);
    editor_ = new BriefEditor(surface);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(kitFont(12, QFont::Normal, FontDesign::monospaced));
    editor_->setAccessibleName(QStringLiteral("Text briefu"));
    // Tab leaves the editor instead of typing a tab character, so the buttons can be reached from
    // the keyboard.
    editor_->setTabChangesFocus(true);
    editor_->viewport()->setAutoFillBackground(false);
    surfaceLayout->addWidget(editor_);
    surface->setMinimumHeight(80);
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card_->contentLayout()->addSpacing(8);
    // The stretch gives the editor the card's spare height; the rows around it keep their own.
    card_->contentLayout()->addWidget(surface, 1);
    card_->contentLayout()->addSpacing(8);
    card_->contentLayout()->addWidget(
        new Hints(QString::fromStdString(BriefsDraft::placeholderHint()), Theme::ink3(), Hints::Placement::beneath));
    column->addWidget(card_, 1);
    // The editor's plain text is not the file's (line breaks, U+2028, no-break
    // spaces): the draft gets the loaded text with the user's edits.
    connect(editor_->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int) { changedAt_ = position; });
    // The document reports contentsChange before the editor reports textChanged, so changedAt_
    // already holds the start of this change.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText() in sync() fires this signal too. Without the guard, a loaded text would
        // be taken for the user's edit, and before edited_ had been loaded with it.
        if (syncing_) return;
        edited_.edit(editor_->document()->toRawText(), changedAt_);
        // A position serves one change only; -1 marks that none is waiting.
        changedAt_ = -1;
        // Recorded before the draft is told: if setText() leads to sync(), the texts compare equal
        // and the editor is not refilled, which would throw away the cursor and the undo history
        // in the middle of typing.
        shownText_ = edited_.source();
        draft_.setText(shownText_);
    });

    messages_ = new QWidget(bar);
    messagesLayout_ = new QVBoxLayout(messages_);
    messagesLayout_->setContentsMargins(0, 0, 0, 0);
    messagesLayout_->setSpacing(4);
    messages_->hide();
    bar->contentLayout()->addWidget(messages_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    reset_ = new ThemeButton(QStringLiteral("Vrátit výchozí"), ThemeButton::Kind::secondary);
    reload_ = new ThemeButton(QStringLiteral("Načíst znovu"), ThemeButton::Kind::secondary);
    save_ = new ThemeButton(QStringLiteral("Uložit úpravu"), ThemeButton::Kind::primary);
    for (auto* button : {reset_, reload_, save_}) button->setAccessibleName(button->text());
    buttons->addWidget(reset_);
    buttons->addSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(reload_);
    buttons->addWidget(save_);
    bar->contentLayout()->addLayout(buttons);
    connect(reset_, &QAbstractButton::clicked, this, [this] { draft_.reset(); });
    connect(reload_, &QAbstractButton::clicked, this, [this] { draft_.load(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { draft_.save(); });

    // Connected last, since sync() uses the widgets created above without null checks. The direct
    // call then fills them for the first time.
    connect(&draft_, &BriefsDraft::changed, this, &BriefsTab::sync);
    sync();
}

void BriefsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Only a show made by the program, such as switching to this tab, loads the draft.
    if (!event->spontaneous()) draft_.load();
}

void BriefsTab::sync() {
    const auto& brief = draft_.brief();
    {
        // Without the blocker, setting the selection here could come back through selectionChanged
        // as a call to draft_.choose().
        const QSignalBlocker quiet(picker_);
        picker_->setSelection(QVariant(briefIndex(brief)));
    }
    // The title is looked up by type, so the card's title must be the first TextBlock that
    // findChild() meets, ahead of other texts in the card, and it must exist: the result is used
    // unchecked.
    card_->findChild<TextBlock*>()->setText(QString::fromStdString(brief.title));
    purpose_->setText(QString::fromStdString(brief.purpose));
    note_->setNote(QString::fromStdString(draft_.notePrefix()), QString::fromStdString(draft_.notePath()));
    // Before the first load shownText_ is empty, and an empty draft would look as if it were
    // already shown. shownOnce_ forces that first load, so edited_ gets its starting point.
    if (!shownOnce_ || draft_.text() != shownText_) {
        syncing_ = true;
        editor_->setPlainText(EditedText::shown(draft_.text()));
        // Must follow setPlainText(): the raw text is read back from the document, so later edits
        // are compared with what the editor really holds, not with the string passed in.
        edited_.load(draft_.text(), editor_->document()->toRawText());
        syncing_ = false;
        shownText_ = draft_.text();
        shownOnce_ = true;
    }
    reset_->setEnabled(draft_.canReset());
    save_->setEnabled(draft_.canSave());

    // The hints are rebuilt only when one of them changed, so typing, which may run sync() often,
    // does not recreate the widgets.
    if (draft_.message() != shownMessage_ || draft_.loadProblem() != shownProblem_) {
        shownMessage_ = draft_.message();
        shownProblem_ = draft_.loadProblem();
        // takeAt() gives back a layout item that no longer belongs to the layout, and the item
        // does not own its widget, so both are deleted, the widget first because it is reached
        // through the item. An empty layout returns null and ends the loop.
        while (auto* item = messagesLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (shownProblem_) messagesLayout_->addWidget(new ResultHint(QString::fromStdString(*shownProblem_), true));
        if (shownMessage_)
            messagesLayout_->addWidget(
                new ResultHint(QString::fromStdString(shownMessage_->text), shownMessage_->isError));
        messages_->setVisible(shownProblem_ || shownMessage_);
    }
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_briefs_tab.cpp"
