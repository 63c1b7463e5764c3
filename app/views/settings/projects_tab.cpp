/*
 * Lists projects as rows on per-account cards, where the user can watch a project, pick the
 * account that reads it and set its target branches, all against one draft the tab holds and lends
 * to its children. Control runs in a loop: a control calls a setter of the draft, the draft's
 * change signal schedules one deferred sync of the tab, and that sync reads the draft again and
 * updates header, cards, rows and save bar. Cards and rows are kept by key and reused or moved
 * between syncs, so open editors and focus survive. A row builds its settings once it is watched
 * and drops them when it no longer is. The part factories are asked only while those settings are
 * built, so they have to be set before then.
 */
#include "views/settings/projects_tab.h"

#include "core/isolated_text.h"
#include "core/labels_accounts.h"
#include "core/projects_config.h"
#include "core/text.h"
#include "model/app_model.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/control_size.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/surface.h"
#include "views/kit/outside_text.h"
#include "views/kit/symbols.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"
#include "views/kit/tile.h"
#include "views/settings/page_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaline {

namespace {

// Takes the length from the view, so the text needs no terminating null; the bytes are read as
// UTF-8.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The result points into the caller's vector and lasts only as long as that vector is unchanged;
// null when no account has the id.
const ProjectAccount* accountWithID(const std::vector<ProjectAccount>& accounts, const std::string& id) {
    auto found = std::find_if(accounts.begin(), accounts.end(), [&](const ProjectAccount& a) { return a.id == id; });
    return found == accounts.end() ? nullptr : &*found;
}

// The account's title as shown, else the id itself, isolated.
std::string accountTitle(const std::vector<ProjectAccount>& accounts, const std::string& id) {
    const ProjectAccount* account = accountWithID(accounts, id);
    return account ? account->isolatedTitle() : isolated(id);
}

// The ids a project can be read with: its account, then its alternatives,
// each once.
std::vector<std::string> accountOptions(const ProjectChoices::Choice& choice) {
    // The project's own account goes first because AccountPicker::sync falls back to the front
    // option. An account "a" with alternatives "b", "a" gives "a", "b".
    std::vector<std::string> ids;
    auto add = [&](const std::string& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    if (choice.account) add(*choice.account);
    for (const std::string& id : choice.alternatives) add(id);
    return ids;
}

// Empty text hides the block, so it takes no room in its column. The readers of shown hints rely
// on this and test isHidden() rather than the text.
void setShownText(TextBlock* block, const QString& text) {
    if (block->text() != text) block->setText(text);
    block->setVisible(!text.isEmpty());
}

// Places the widget at the index of the layout, moving it when it stands
// elsewhere; a widget that stays under the same parent keeps its focus.
void place(QVBoxLayout* layout, QWidget* widget, int index) {
    // A widget already in its slot is left entirely alone, which is the usual case on a sync and
    // costs no relayout.
    if (layout->indexOf(widget) == index) return;
    // Noted before the move, because taking a widget to another parent can drop the focus from it
    // or from a field inside it.
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused && (focused == widget || widget->isAncestorOf(focused));
    // Taken out first, so the index counts the other widgets only: c placed at 0 in a, b, c leaves
    // a, b and then gives c, a, b. Callers go through the indices upwards, so the slots before
    // this one are already settled and leftovers drift to the end.
    if (layout->indexOf(widget) >= 0) layout->removeWidget(widget);
    layout->insertWidget(index, widget);
    widget->show();
    if (hadFocus && QApplication::focusWidget() != focused) focused->setFocus(Qt::OtherFocusReason);
}

// A small symbol drawn in a theme colour.
class SymbolView : public QWidget {
public:
    // Keeps a reference to the colour, which therefore has to outlive the view. The colour is
    // resolved at each paint, so a repaint picks up a changed appearance.
    SymbolView(QString name, const ThemeColor& color, int size, QWidget* parent = nullptr)
        : QWidget(parent), name_(std::move(name)), color_(color) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()), name_, color_.resolve(currentAppearance()));
    }

private:
    QString name_;
    const ThemeColor& color_;
};

constexpr const char* memberWarningText =
    "Nejste v projektu aspoň Developer: bot v něm neumí klonovat ani schvalovat.";
constexpr const char* fetchTooltip = "Spustí `projects --json`: projekty, ve kterých jste členem, ze všech účtů, s "
                                     "vaší aktivitou v MR. Může trvat půl minuty.";
constexpr const char* closingNote =
    "Zrcadlo každého hlídaného projektu se naklonuje při příštím ticku. Review se řídí pravidly projektu: čte "
    "jeho AGENTS.md, CLAUDE.md a README. Tickety čte každý projekt ze zdroje v řádku Tickety (Linear nebo Jira); "
    "bez zdroje vychází review z popisu MR. Účty se přidávají na záložce Účty.";

} // namespace

// ---- AccountPicker ----

AccountPicker::AccountPicker(ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), draft_(draft), key_(std::move(key)) {
    setControlSize(this, ControlSize::small);
    menu_ = new QComboBox(this);
    menu_->setAccessibleName(QStringLiteral("Účet projektu"));
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu_->setFont(kitFont(12));
    auto* footer = new Hints(QStringLiteral("Projekt vidí víc vašich účtů; bot ho čte tím, který tu vyberete."),
                             Theme::ink3(), Hints::Placement::footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LabeledRow(QStringLiteral("Účet projektu"), 22, menu_, footer, this));
    // activated is emitted for the user's choice and not for setCurrentIndex, so sync() can move
    // the selection without writing to the draft. The index is a position in options_, which
    // setOptions keeps parallel to the menu's items.
    connect(menu_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < options_.size()) draft_.setAccount(options_[std::size_t(index)], key_);
    });
}

// Rebuilds the menu only when the ids or their titles differ: an account can get a new title while
// its id stays. Otherwise the menu is left alone, which also spares one that is open.
void AccountPicker::setOptions(const std::vector<std::string>& options) {
    std::vector<QString> titles;
    // An item is drawn on one line and read as it is drawn (a picker is read by
    // its current item): plain.
    for (const std::string& id : options) titles.push_back(plainForReading(qtext(accountTitle(draft_.accounts(), id))));
    if (options == options_ && titles == titles_) return;
    options_ = options;
    titles_ = titles;
    // Filling the menu moves its current index by itself, to -1 on clear() and to 0 with the first
    // item. The signals stay blocked through the closing sync(), which sets the real selection.
    const QSignalBlocker quiet(menu_);
    menu_->clear();
    for (std::size_t i = 0; i < options_.size(); ++i) menu_->addItem(titles_[i], qtext(options_[i]));
    sync();
}

// Selects the project's account, or the first option when the project names none. With options
// "a", "b", the account "b" gives index 1, no account gives 0, and an account "c" outside the
// options gives -1, an empty selection rather than a wrong one.
void AccountPicker::sync() {
    std::string selection;
    const auto project = draft_.project(key_);
    if (project && project->account) selection = *project->account;
    else if (!options_.empty()) selection = options_.front();
    auto found = std::find(options_.begin(), options_.end(), selection);
    const int index = found == options_.end() ? -1 : int(found - options_.begin());
    if (menu_->currentIndex() != index) {
        const QSignalBlocker quiet(menu_);
        menu_->setCurrentIndex(index);
    }
}

// ---- BranchesEditor ----

BranchesEditor::BranchesEditor(ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), draft_(draft), key_(std::move(key)) {
    setControlSize(this, ControlSize::small);
    const auto& inherited = draft_.inheritedBranches();
    // An empty field shows the inherited branches as its placeholder, such as "main, dev" for the
    // two, so the user sees what applies without an entry.
    const QString prompt = inherited.empty() ? QStringLiteral("např. main") : qtext(joinedTexts(inherited, ", "));
    field_ = new ThemeTextField(QStringLiteral("např. main, dev"), prompt, false, false, false);
    field_->setFixedWidth(180);
    field_->setAccessibleName(QStringLiteral("Cílové větve"));
    field_->editor()->setAccessibleName(QStringLiteral("Cílové větve"));
    hint_ = new Hint(QString(), Theme::ink3());
    auto* footer = new Hints(Hints::Placement::footer);
    footer->addHint(hint_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LabeledRow(QStringLiteral("Cílové větve"), 22, field_, footer, this));

    const auto project = draft_.project(key_);
    // Set together with the field's text, so the sync() at the end of the constructor finds
    // nothing changed and does not write the text again.
    shownBranches_ = project ? project->targetBranches : std::nullopt;
    field_->setText(project ? qtext(project->targetBranchesText()) : QString());
    // textEdited reports the user's typing and not setText, so text that sync() puts in the field
    // does not come back to the draft as an edit.
    connect(field_->editor(), &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.setTargetBranches(text.toStdString(), key_);
    });
    sync();
}

QString BranchesEditor::hintText() const { return hint_->text(); }

// A project gone from the draft leaves the field as it was; the row's own sync removes the whole
// editor once the project is not watched.
void BranchesEditor::sync() {
    const auto project = draft_.project(key_);
    if (!project) return;
    const auto& inherited = draft_.inheritedBranches();
    field_->editor()->setPlaceholderText(inherited.empty() ? QStringLiteral("např. main")
                                                           : qtext(joinedTexts(inherited, ", ")));
    // shownBranches_ is the draft's value at the last look, so the field is considered only when
    // that value moves. If the text in the field already parses to the new list, the change came
    // from here and the text stays as typed, with its cursor; otherwise it is replaced.
    if (project->targetBranches != shownBranches_) {
        shownBranches_ = project->targetBranches;
        // Typing never rewrites what is being typed; a change from elsewhere does.
        if (WatchedProject::branches(field_->text().toStdString()) != project->targetBranches)
            field_->setText(qtext(project->targetBranchesText()));
    }
    const QString hint = qtext(ProjectsDraft::branchesHint(project->targetBranches, inherited));
    if (hint_->text() != hint) hint_->setText(hint);
}

// ---- ProjectRowView ----

ProjectRowView::ProjectRowView(ProjectsDraft& draft, const ProjectListing::Row& row, QWidget* parent)
    : QWidget(parent), draft_(draft), row_(row) {
    // Builds the part that each row has. The texts stay empty until the first sync(), and the
    // settings are appended later as the column's last item.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* line = new CardRow(this);
    auto* texts = new QWidget(line);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(1);
    name_ = new TextBlock(QString(), texts);
    name_->setTextFont(kitFont(13, QFont::DemiBold));
    name_->setInk(Theme::ink());
    path_ = new PathText(QString(), texts);
    activity_ = new Hint(QString(), Theme::ink3(), texts);
    alternatives_ = new Hint(QString(), Theme::ink3(), texts);
    textColumn->addWidget(name_);
    textColumn->addWidget(path_);
    textColumn->addWidget(activity_);
    textColumn->addWidget(alternatives_);
    // The stretch gives the texts all the spare width and so pushes the switch to the right edge.
    line->contentLayout()->addWidget(texts, 1);

    auto* toggle = new QWidget(line);
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(8);
    toggleRow->addWidget(new Caption(QStringLiteral("hlídat"), 12, Theme::ink2(), FontDesign::regular, toggle));
    watch_ = new SwitchToggle(QStringLiteral("hlídat"), toggle);
    toggleRow->addWidget(watch_);
    line->contentLayout()->addWidget(toggle, 0, Qt::AlignVCenter);
    column_->addWidget(line);

    memberWarning_ = new QWidget(this);
    auto* warning = new QHBoxLayout(memberWarning_);
    warning->setContentsMargins(0, 0, 0, 6);
    warning->setSpacing(5);
    warning->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), Theme::holdInk(), 12), 0,
                       Qt::AlignTop);
    warning->addWidget(new Caption(qtext(memberWarningText), 11, Theme::holdInk(), FontDesign::regular), 1);
    column_->addWidget(memberWarning_);

    // Reads row_ at the moment of the click, so the draft gets the row last handed over by setRow,
    // not the one the view was built with.
    connect(watch_, &SwitchToggle::clicked, this, [this](bool on) { draft_.setWatched(row_, on); });
}

// Stores the row without showing it: sync() has to follow. The key must stay the same, because the
// open editors were built with it and look up their project by it.
void ProjectRowView::setRow(const ProjectListing::Row& row) { row_ = row; }

// Keeps pointers to the tab's own factory members, not copies. A factory set later is thus seen by
// settings opened afterwards, and the pointed-to members have to outlive the row.
void ProjectRowView::setFactories(const ProjectPartFactory* tickets, const ProjectPartFactory* models) {
    ticketsFactory_ = tickets;
    modelsFactory_ = models;
}

// isHidden() asks whether the hint itself was hidden, so the result is the same while the window
// is not on screen, when isVisible() would be false for each.
QStringList ProjectRowView::hintTexts() const {
    QStringList texts;
    for (const Hint* hint : {activity_, alternatives_})
        if (!hint->isHidden()) texts << hint->text();
    return texts;
}

void ProjectRowView::sync() {
    const std::string& name = row_.name();
    setShownText(name_, qtext(name));
    // A name of any length is read at every focus: at most so many characters.
    setAccessibleNameOf(name_, readingName(qtext(name)));
    // The path is shown only where it adds something; a project whose name is its path gets one
    // line.
    setShownText(path_, name != row_.path ? qtext(row_.path) : QString());
    setAccessibleNameOf(path_, name != row_.path ? readingName(qtext(row_.path)) : QString());
    // The row is read by the project's name, as the last report gives it.
    setAccessibleNameOf(this, readingName(qtext(name)));

    // A row without a choice, such as a watched project not in a loaded report, shows neither
    // activity nor alternatives, since both come from the report.
    const auto& choice = row_.choice;
    const auto& report = draft_.choices();
    QString activity;
    QString alternatives;
    if (choice) {
        // The day count belongs to the report the numbers came from; 30 stands in when there is no
        // report.
        activity = qtext(Labels::projectActivity(report ? report->activityDays : 30, choice->authored,
                                                 choice->reviewed, choice->local));
        if (!choice->alternatives.empty()) {
            std::vector<std::string> titles;
            for (const std::string& id : choice->alternatives)
                titles.push_back(accountTitle(draft_.accounts(), id));
            alternatives = qtext(Labels::alternativeAccounts(titles));
        }
    }
    setShownText(activity_, activity);
    setShownText(alternatives_, alternatives);
    // Needs a choice that says the user is not a member. Without a choice nothing is known about
    // membership, so no warning is shown.
    memberWarning_->setVisible(choice && !choice->member);

    // The draft decides, not the switch: a click only asks the draft, and switch and settings
    // follow on the next sync.
    const bool watched = draft_.isWatched(row_.key);
    if (watch_->isChecked() != watched) watch_->setOn(watched);
    if (watched) openSettings();
    else closeSettings();
    // Every row has the same controls ("hlídat", "Cílové větve", the models
    // …): each is read with the project it belongs to.
    setReadingContext(this, readingContext());
}

// The project as its row shows it: its name, and its path where that differs.
QString ProjectRowView::readingContext() const {
    // A project named "api" at "group/api" reads as "api (group/api)"; one whose name equals its
    // path reads as the name alone.
    const std::string& name = row_.name();
    if (name == row_.path) return plainForReading(qtext(name));
    return plainForReading(qtext(name)) + QStringLiteral(" (") + plainForReading(qtext(row_.path)) +
           QStringLiteral(")");
}

// Runs on each sync of a watched row. The first run builds the settings; later ones only add or
// remove the account picker and bring the picker and the branches up to date. The factories'
// widgets are not synced from here, so they have to follow the draft themselves.
void ProjectRowView::openSettings() {
    // One account leaves nothing to choose, so the picker exists only while the report lists
    // alternatives for the project.
    const bool picker = row_.choice && !row_.choice->alternatives.empty();
    if (!settings_) {
        settings_ = new QWidget(this);
        auto* layout = new QVBoxLayout(settings_);
        layout->setContentsMargins(16, 4, 0, 12);
        layout->setSpacing(8);
        branches_ = new BranchesEditor(draft_, row_.key, settings_);
        layout->addWidget(branches_);
        ticketsSlot_ = new QVBoxLayout();
        ticketsSlot_->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(ticketsSlot_);
        modelsSlot_ = new QVBoxLayout();
        modelsSlot_->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(modelsSlot_);
        // The factory itself may be unset and may also return null; in either case the slot stays
        // empty and takes no part in the settings.
        if (ticketsFactory_ && *ticketsFactory_)
            if (QWidget* editor = (*ticketsFactory_)(draft_, row_.key, settings_)) ticketsSlot_->addWidget(editor);
        if (modelsFactory_ && *modelsFactory_)
            if (QWidget* section = (*modelsFactory_)(draft_, row_.key, settings_)) modelsSlot_->addWidget(section);
        column_->addWidget(settings_);
    }
    // The cast holds because settings_ is given a QVBoxLayout where it is built above.
    auto* layout = static_cast<QVBoxLayout*>(settings_->layout());
    if (picker && !picker_) {
        picker_ = new AccountPicker(draft_, row_.key, settings_);
        // The picker can appear long after the other editors, when a report arrives, so it is
        // inserted at the top instead of appended.
        layout->insertWidget(0, picker_);
    } else if (!picker && picker_) {
        delete picker_;
        picker_ = nullptr;
    }
    if (picker_) {
        // Reading the choice needs no check: after the branches above, a picker exists only if the
        // row has a choice with alternatives.
        picker_->setOptions(accountOptions(*row_.choice));
        picker_->sync();
    }
    branches_->sync();
}

// Deleting settings_ takes the picker, the branches editor, the slots and the factories' widgets
// with it as its children. The pointers must be cleared at the same time, since openSettings tests
// settings_ and picker_ to decide what to build.
void ProjectRowView::closeSettings() {
    if (!settings_) return;
    delete settings_;
    settings_ = nullptr;
    picker_ = nullptr;
    branches_ = nullptr;
    ticketsSlot_ = nullptr;
    modelsSlot_ = nullptr;
}

// ---- ProjectsSettingsTab ----

ProjectsSettingsTab::ProjectsSettingsTab(AppModel& model, ProjectsHost& host, QWidget* parent)
    : QWidget(parent), model_(model), host_(host), draft_(host), accountsRevision_(model.accountsRevision()) {
    auto* header = new QWidget();
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    fetch_ = new ThemeButton(QStringLiteral("Načíst projekty"), ThemeButton::Kind::secondary, false, false, header);
    fetch_->setAccessibleName(QStringLiteral("Načíst projekty"));
    setPlainHelp(fetch_, qtext(fetchTooltip));
    busy_ = new QProgressBar(header);
    // An empty range turns the bar into a busy indicator without a percentage.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(40, 6);
    busy_->setAccessibleName(QStringLiteral("Načítám…"));
    search_ = new ThemeTextField(QStringLiteral("Hledat projekt"), std::nullopt, false, false, false, header);
    search_->setAccessibleName(QStringLiteral("Hledat projekt"));
    search_->editor()->setAccessibleName(QStringLiteral("Hledat projekt"));
    search_->setMinimumWidth(120);
    search_->setMaximumWidth(220);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    top->addWidget(fetch_);
    top->addWidget(busy_, 0, Qt::AlignVCenter);
    top->addSpacing(8);
    top->addStretch(1);
    top->addWidget(search_, 4);
    headerColumn->addLayout(top);
    errorHolder_ = new QWidget(header);
    errorLayout_ = new QVBoxLayout(errorHolder_);
    errorLayout_->setContentsMargins(0, 0, 0, 0);
    headerColumn->addWidget(errorHolder_);
    hint_ = new Hint(QString(), Theme::ink3(), header);
    headerColumn->addWidget(hint_);

    auto* bar = new BottomBar();
    saveRow_ = new SaveRow(qtext(host_.configFile()), false, bar);
    bar->contentLayout()->addWidget(saveRow_);

    page_ = new CardsPage(true, header, bar, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);

    // The cards get a holder and layout of their own, so place() can count card indices from 0
    // without regard to the tile and the notes below them on the page.
    cardsHolder_ = new QWidget();
    cardsLayout_ = new QVBoxLayout(cardsHolder_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(16);
    page_->cardsLayout()->addWidget(cardsHolder_);

    showAllTile_ = new Tile(Tone::neutral);
    showAll_ = new SwitchToggle(QStringLiteral("Ukázat i projekty bez mé aktivity"));
    showAllTile_->contentLayout()->addWidget(
        new LabeledRow(QStringLiteral("Ukázat i projekty bez mé aktivity"), 28, showAll_, nullptr, showAllTile_));
    page_->cardsLayout()->addWidget(showAllTile_);
    page_->cardsLayout()->addWidget(pageHints(qtext(closingNote)));

    connect(fetch_, &QAbstractButton::clicked, this, [this] { draft_.fetchChoices(); });
    connect(search_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setQuery(text.toStdString()); });
    connect(showAll_, &SwitchToggle::clicked, this, [this](bool on) { draft_.setShowAll(on); });
    connect(saveRow_, &SaveRow::reloadClicked, this, [this] { draft_.load(); });
    connect(saveRow_, &SaveRow::saveClicked, this, [this] {
        // Saving needs the settings of the model's report; without one the click does nothing. The
        // same condition is part of canSave in sync().
        if (const auto& report = model_.report()) draft_.save(report->settings);
    });
    // scrolled() uses the scroll area unchecked, which holds because it is connected only when
    // there is one.
    if (QScrollArea* scroll = page_->scrollArea())
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProjectsSettingsTab::scrolled);
    connect(&draft_, &ProjectsDraft::changed, this, &ProjectsSettingsTab::scheduleSync);
    connect(&model_, &AppModel::changed, this, &ProjectsSettingsTab::scheduleSync);
    connect(&model_, &AppModel::accountsRevisionChanged, this, &ProjectsSettingsTab::handAccounts);
    // Called directly, so the page has its content before the event loop first runs.
    sync();
}

void ProjectsSettingsTab::setTicketsEditorFactory(ProjectPartFactory factory) { ticketsFactory_ = std::move(factory); }
void ProjectsSettingsTab::setModelsSectionFactory(ProjectPartFactory factory) { modelsFactory_ = std::move(factory); }

// Null also for a project that is listed but not built yet, because its row lies beyond rowLimit_.
ProjectRowView* ProjectsSettingsTab::row(const std::string& key) const {
    auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

// Walks the layout and not the map, which gives the cards in the order they are shown instead of
// by id.
std::vector<SettingsCard*> ProjectsSettingsTab::cards() const {
    std::vector<SettingsCard*> result;
    for (int i = 0; i < cardsLayout_->count(); ++i)
        if (auto* card = qobject_cast<SettingsCard*>(cardsLayout_->itemAt(i)->widget())) result.push_back(card);
    return result;
}

QString ProjectsSettingsTab::headerHint() const { return hint_->isHidden() ? QString() : hint_->text(); }

bool ProjectsSettingsTab::event(QEvent* event) {
    // The window that shows this page: its appearance on screen loads the draft.
    if (event->type() == QEvent::ParentChange) {
        // The filter follows the page from window to window. It has to leave the old one first, or
        // that window's appearance would still load the draft. A page that is its own window
        // watches nothing.
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_ == this) watchedWindow_ = nullptr;
        if (watchedWindow_) watchedWindow_->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool ProjectsSettingsTab::eventFilter(QObject* watched, QEvent* event) {
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Only a show made by the application loads the draft, so restoring the window does
    // not replace edits in progress.
    if (watched == watchedWindow_ && event->type() == QEvent::Show && !event->spontaneous()) draft_.load();
    return QWidget::eventFilter(watched, event);
}

void ProjectsSettingsTab::handAccounts() {
    // Revisions only count upwards here: with 3 already handled, a signal at 3 is ignored and one
    // at 4 goes through. The number is stored before the configuration is read, so a failed read
    // is not repeated for the same revision.
    if (model_.accountsRevision() <= accountsRevision_) return;
    accountsRevision_ = model_.accountsRevision();
    try {
        draft_.accountsChanged(ProjectsConfig::accounts(host_.configDocument()));
    } catch (const std::exception&) {
        // No configuration to read the accounts from: the projects report,
        // which may list projects of an account gone, goes; the next load
        // shows the problem.
        draft_.dropChoices();
    }
}

// Any number of changes before the event loop comes round give one sync. The deferral also matters
// because sync() deletes rows and editors, which must not happen inside a signal that one of their
// own controls is still emitting.
void ProjectsSettingsTab::scheduleSync() {
    if (syncPending_) return;
    syncPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct sync() in the meantime clears the flag, and the timer then has nothing left to
        // do.
        if (syncPending_) sync();
    });
}

void ProjectsSettingsTab::scrolled(int value) {
    QScrollBar* bar = page_->scrollArea()->verticalScrollBar();
    // Near the end of what is built: build the next rows.
    if (value + 2 * bar->pageStep() < bar->maximum()) return;
    const std::size_t total = draft_.rows().size();
    // Once the limit covers all rows, scrolling at the end no longer schedules syncs.
    if (std::size_t(rowLimit_) >= total) return;
    rowLimit_ += rowsAtOnce;
    scheduleSync();
}

// Makes the page match the draft, the model and the host, and may be run at any time: unchanged
// parts are compared and left alone. Clearing the flag first lets a change raised during the pass
// schedule another one.
void ProjectsSettingsTab::sync() {
    syncPending_ = false;

    // The header.
    const bool loading = draft_.loadingChoices();
    const QString fetchTitle = loading ? QStringLiteral("Načítám…") : QStringLiteral("Načíst projekty");
    if (fetch_->text() != fetchTitle) fetch_->setText(fetchTitle);
    fetch_->setEnabled(!loading);
    busy_->setVisible(loading);
    const QString query = qtext(draft_.query());
    // While the user is in the search field its text is theirs; the draft's query is written back
    // only when the focus is elsewhere.
    if (!search_->editor()->hasFocus() && search_->text() != query) search_->setText(query);
    if (draft_.choicesError() != shownError_) {
        shownError_ = draft_.choicesError();
        // takeAt hands the layout item over to the caller and leaves its widget alive, so both
        // have to be deleted.
        while (QLayoutItem* item = errorLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (shownError_) {
            auto* error = new ResultHint(qtext(*shownError_), true, errorHolder_);
            // Caps the message at four lines plus 6 pixels, so a long error does not push the
            // project list off the page.
            error->setMaximumHeight(QFontMetrics(kitFont(11)).lineSpacing() * 4 + 6);
            errorLayout_->addWidget(error);
        }
        errorHolder_->setVisible(shownError_.has_value());
    }
    // A report gives its summary. With no report, the pointer to the button appears only if
    // nothing is loading and no error is shown; otherwise the hint stays empty and hidden.
    QString hint;
    if (const auto& report = draft_.choices())
        hint = qtext(Labels::projectsLoaded(std::int64_t(report->projects.size()), std::int64_t(report->accounts.size()),
                                            report->host, report->activityDays));
    else if (!draft_.choicesError() && !loading)
        hint = QStringLiteral("Zatím jsou vidět jen hlídané projekty; ostatní načte tlačítko Načíst projekty.");
    setShownText(hint_, hint);

    // The cards, reconciled by account and project key.
    const std::vector<ProjectListing::Row> rows = draft_.rows();
    // The limit counts rows over all accounts and is applied before grouping. With a limit of 40,
    // a list of 100 rows gives 40 and a list of 12 gives 12. The last card may therefore hold only
    // part of its account's rows until scrolling raises the limit.
    std::vector<ProjectListing::Row> shownRows(rows.begin(),
                                               rows.begin() + std::min<std::ptrdiff_t>(rowLimit_, rows.size()));
    const std::vector<ProjectListing::Group> groups = ProjectListing::groups(shownRows, draft_.accounts());
    // Collects what this pass uses. What is not in these sets is deleted only after the placing,
    // so a project that changed accounts has its row moved, not rebuilt.
    std::set<std::string> keptCards;
    std::set<std::string> keptRows;
    int cardIndex = 0;
    for (const ProjectListing::Group& group : groups) {
        const std::string id = group.id();
        keptCards.insert(id);
        // An id seen for the first time gets an empty entry with null pointers, which the test
        // below treats like a changed title.
        Card& card = cards_[id];
        const QString title =
            group.account ? qtext(group.account->isolatedTitle()) : QStringLiteral("Ostatní projekty");
        if (!card.card || card.card->title() != title) {
            // A new card, or the account's title changed: the rows move over.
            Card fresh;
            fresh.card = new SettingsCard(title, QStringLiteral("folder"));
            setAccessibleNameOf(fresh.card, readingName(title));
            fresh.problem = new Hints(Hints::Placement::row);
            fresh.card->contentLayout()->addWidget(fresh.problem);
            auto* rowsHolder = new QWidget(fresh.card);
            fresh.rows = new QVBoxLayout(rowsHolder);
            fresh.rows->setContentsMargins(0, 0, 0, 0);
            fresh.rows->setSpacing(0);
            fresh.card->contentLayout()->addWidget(rowsHolder);
            if (card.card) {
                // The rows must leave the old card before it is deleted, or they would go with it
                // as its children. setParent also hides them; place() then finds them outside the
                // new layout, inserts them and shows them again.
                for (auto& [key, view] : rows_)
                    if (card.card->isAncestorOf(view)) view->setParent(rowsHolder);
                card.card->deleteLater();
                card.card->hide();
            }
            card = fresh;
        }
        place(cardsLayout_, card.card, cardIndex++);
        const QString problem = group.account && group.account->problem ? qtext(*group.account->problem) : QString();
        // Three changes are possible: a problem appears and gets a hint, its text changes and is
        // updated, or it ends and the hint is deleted. There is thus at most one hint on the line.
        auto* problemHint = card.problem->findChild<Hint*>();
        if (!problem.isEmpty() && !problemHint) {
            card.problem->addHint(new Hint(problem, Theme::badInk()));
        } else if (problemHint && problemHint->text() != problem && !problem.isEmpty()) {
            problemHint->setText(problem);
        } else if (problem.isEmpty() && problemHint) {
            delete problemHint;
        }
        card.problem->setVisible(!problem.isEmpty());

        int rowIndex = 0;
        for (const ProjectListing::Row& row : group.rows) {
            keptRows.insert(row.key);
            // A reference to the map's slot, so the view created below is stored by the assignment
            // itself.
            ProjectRowView*& view = rows_[row.key];
            if (!view) {
                // Created without a parent; place() gives it one when it enters the card's layout.
                // The factories must be set before the first sync(), which for a watched project
                // already builds the settings.
                view = new ProjectRowView(draft_, row);
                view->setFactories(&ticketsFactory_, &modelsFactory_);
                view->sync();
            } else {
                view->setRow(row);
                view->sync();
            }
            place(card.rows, view, rowIndex++);
        }
    }
    // Rows go before cards. Kept rows have been placed on kept cards by now, so a card removed
    // below holds no row that rows_ still points to.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (keptRows.contains(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        it = rows_.erase(it);
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (keptCards.contains(it->first)) {
            ++it;
            continue;
        }
        delete it->second.card;
        it = cards_.erase(it);
    }
    cardsHolder_->setVisible(!groups.empty());

    // The filter on own activity needs the report's data, so its switch is offered only once a
    // report is loaded.
    showAllTile_->setVisible(draft_.choices().has_value());
    if (showAll_->isChecked() != draft_.showAll()) showAll_->setOn(draft_.showAll());

    // The bar.
    const bool canSave = !draft_.saving() && draft_.loaded() && model_.report().has_value() &&
                         !draft_.notice().has_value() && draft_.dirty();
    saveRow_->setConfigPath(qtext(host_.configFile()));
    saveRow_->setState({draft_.problems(), draft_.notice(), draft_.saved(), draft_.saving(), canSave});
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_projects_tab.cpp"
