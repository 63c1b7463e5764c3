/*
 * Builds the settings window: a segmented tab bar over a stack with one page for each entry of
 * allSettingsTabs, all created in the constructor. A choice on the bar and a call of setTab() meet
 * in tabSelected(), which updates tab_, the stack and the title before it emits tabChosen(). Pages
 * are handed references to the draft and the hosts, so those two are made before the pages and the
 * destructor deletes the pages first. A page can be swapped later with setPage(), which keeps its
 * place in the stack.
 */
#include "views/settings/settings_window.h"

#include "model/app_model.h"
#include "model/updater.h"
#include "model/settings/app_model_hosts.h"
#include "model/settings/settings_draft.h"
#include "views/kit/reading_order.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/theme.h"
#include "views/settings/accounts_tab.h"
#include "views/settings/application_tab.h"
#include "views/settings/bot_tab.h"
#include "views/settings/briefs_tab.h"
#include "views/settings/models_tab.h"
#include "views/settings/page_controls.h"
#include "views/settings/project_models_section.h"
#include "views/settings/projects_tab.h"
#include "views/settings/tickets_editor.h"

#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessaline {

namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The Projekty tab with the ticket editor and the models section in its rows.
QWidget* projectsTab(AppModel& model, AppModelHosts& hosts) {
    // The factories are set before the tab is handed out, so they are in place when a watched
    // project's settings open. They hold the model by reference, so it must outlive the tab;
    // draft, key and parent come with each call.
    auto* tab = new ProjectsSettingsTab(model, hosts);
    tab->setTicketsEditorFactory([&model](ProjectsDraft& draft, const std::string& key, QWidget* parent) -> QWidget* {
        return new TicketsEditor(model, draft, key, parent);
    });
    tab->setModelsSectionFactory([&model](ProjectsDraft& draft, const std::string& key, QWidget* parent) -> QWidget* {
        return new ProjectModelsSection(model, draft, key, parent);
    });
    return tab;
}

} // namespace

// The initial tab goes straight into tab_ and not through tabSelected(), so opening on it emits no
// tabChosen(). For the models tab, showEvent() then asks for the catalog refresh that
// tabSelected() would have asked for.
SettingsWindow::SettingsWindow(AppModel& model, QWidget* parent, SettingsTab initial)
    : QWidget(parent, Qt::Window), model_(model), hosts_(std::make_unique<AppModelHosts>(model)), tab_(initial) {
    draft_ = new SettingsDraft(*hosts_, this);
    // The pages redraw on their own; the way through them stays in order.
    keepReadingOrder(this);
    setMinimumSize(minimumWindowSize);
    resize(initialWindowSize);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsTabBar"));
    auto* headerRow = new QHBoxLayout(header);
    // The extra pixel at the bottom is the row in which paintEvent() draws the separator, so the
    // bar keeps 10 free pixels above and below.
    headerRow->setContentsMargins(16, 10, 16, 10 + 1);
    QVector<SegmentedTabs::Segment> segments;
    // Each segment carries its tab as an int; the selectionChanged handler below casts the same
    // number back to SettingsTab.
    for (SettingsTab tab : allSettingsTabs)
        segments.append({QVariant(int(tab)), qtext(title(tab)), std::nullopt, false});
    tabs_ = new SegmentedTabs(segments, QVariant(int(initial)), header);
    tabs_->setAccessibleName(QStringLiteral("Nastavení"));
    tabs_->setFocusPolicy(Qt::StrongFocus);
    headerRow->addStretch(1);
    headerRow->addWidget(tabs_);
    headerRow->addStretch(1);
    stack->addWidget(header);

    stack_ = new QStackedWidget(this);
    stack->addWidget(stack_, 1);
    for (SettingsTab tab : allSettingsTabs) {
        QWidget* page = nullptr;
        switch (tab) {
        case SettingsTab::bot: page = new BotTab(model_, *draft_, *hosts_); break;
        case SettingsTab::models: page = new ModelsTab(model_, *draft_); break;
        case SettingsTab::accounts: page = new AccountsTab(*hosts_); break;
        case SettingsTab::projects: page = projectsTab(model_, *hosts_); break;
        case SettingsTab::briefs: page = new BriefsTab(*hosts_); break;
        case SettingsTab::app: page = new ApplicationTab(*hosts_, &Updater::forModel(model_)); break;
        default: page = new CardsPage(true); break; // plugged in by setPage
        }
        page->setObjectName(QStringLiteral("settingsPage-") + qtext(rawValue(tab)));
        pages_[tab] = page;
        stack_->addWidget(page);
    }
    stack_->setCurrentWidget(pages_[tab_]);
    connect(tabs_, &SegmentedTabs::selectionChanged, this,
            [this](const QVariant& value) { tabSelected(SettingsTab(value.toInt())); });
    retitle();
}

// Left to Qt, the pages would be deleted as children by the base class destructor, which runs
// after the members, hosts_ among them, are already destroyed.
SettingsWindow::~SettingsWindow() {
    // The pages use the draft and the hosts: they go first.
    delete stack_;
    stack_ = nullptr;
}

QWidget* SettingsWindow::page(SettingsTab tab) const { return pages_.at(tab); }

// Passing the page already in place must do nothing, as it would otherwise be deleted at the end.
// Pointers to the old page are invalid after the call.
void SettingsWindow::setPage(SettingsTab tab, QWidget* page) {
    QWidget* old = pages_.at(tab);
    if (old == page) return;
    const bool current = stack_->currentWidget() == old;
    const int index = stack_->indexOf(old);
    page->setObjectName(QStringLiteral("settingsPage-") + qtext(rawValue(tab)));
    // The new page goes in before the old one comes out, so the stack never has to pick another
    // page as current. With the old page at index 2, the new one takes 2, the old moves to 3 and
    // is removed, and the order of the others is unchanged.
    stack_->insertWidget(index, page);
    pages_[tab] = page;
    if (current) stack_->setCurrentWidget(page);
    stack_->removeWidget(old);
    delete old;
}

// These three return null once setPage() has put a page of another class in the tab's place.
BotTab* SettingsWindow::botTab() const { return qobject_cast<BotTab*>(pages_.at(SettingsTab::bot)); }
BriefsTab* SettingsWindow::briefsTab() const { return qobject_cast<BriefsTab*>(pages_.at(SettingsTab::briefs)); }
ApplicationTab* SettingsWindow::applicationTab() const {
    return qobject_cast<ApplicationTab*>(pages_.at(SettingsTab::app));
}

void SettingsWindow::setTab(SettingsTab tab) {
    if (tab == tab_) return;
    // The bar's signals are blocked so that the switch runs through the direct call of
    // tabSelected() alone, whether or not setSelection() reports the change.
    const QSignalBlocker quiet(tabs_);
    tabs_->setSelection(QVariant(int(tab)));
    tabSelected(tab);
}

void SettingsWindow::tabSelected(SettingsTab tab) {
    if (tab == tab_) return;
    // tab_ changes before the signal goes out, so a slot of tabChosen() that asks tab() gets the
    // new tab.
    tab_ = tab;
    stack_->setCurrentWidget(pages_.at(tab));
    retitle();
    if (tab == SettingsTab::models) model_.refreshModelCatalogIfNeeded(Provider::claude);
    emit tabChosen(tab);
}

void SettingsWindow::retitle() { setWindowTitle(qtext(title(tab_))); }

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // the window manager showing it again after minimising
    draft_->load(false);
    // A window shown with the models tab already chosen does not pass through tabSelected(), so
    // the refresh is requested here too.
    if (tab_ == SettingsTab::models) model_.refreshModelCatalogIfNeeded(Provider::claude);
    emit appeared();
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    painter.fillRect(rect(), Theme::panel().resolve(appearance));
    // bottom() is the last pixel row inside the header: for a header at y 0 that is 50 high, the
    // line lies at y 49.
    if (auto* header = findChild<QWidget*>(QStringLiteral("settingsTabBar"), Qt::FindDirectChildrenOnly))
        painter.fillRect(QRect(0, header->geometry().bottom(), width(), 1), Theme::line().resolve(appearance));
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_settings_window.cpp"
