// Every window of the application opened offscreen over one model that
// drives the stand-in bot: the popover on each tab, the detail window, the
// settings window on each tab, the onboarding window, the update-pending
// window and the updater's dialog. What they share is checked on each: Tab
// walks them in reading order, nothing in them is cut at any width they
// take, and what assistive technologies read of them.
#include "core/fixture.h"
#include "core/isolated_text.h"
#include "core/json_value.h"
#include "core/run_record.h"
#include "model/detail_fixture.h"
#include "views/views_test_support.h"
#include "switching_fixture.h"

#include "model/login_item.h"
#include "model/popover/stored_run_filter.h"
#include "model/settings/models_tab_plan.h"
#include "model/settings/settings_draft.h"
#include "model/updater.h"
#include "views/detail/mr_detail_view.h"
#include "views/detail/run_log_sheet.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/fields.h"
#include "views/kit/reading_order.h"
#include "views/kit/row_list.h"
#include "views/kit/text_block.h"
#include "views/onboarding/onboarding_view.h"
#include "views/popover/footer_section.h"
#include "views/popover/list_kit.h"
#include "views/popover/list_sections.h"
#include "views/popover/menu_view.h"
#include "views/popover/popover_frame.h"
#include "views/popover/runs_sections.h"
#include "views/popover/top_sections.h"
#include "views/settings/page_controls.h"
#include "views/settings/project_models_section.h"
#include "views/settings/projects_tab.h"
#include "views/settings/settings_window.h"
#include "views/updater/update_controls.h"
#include "views/updater/update_dialogs.h"
#include "views/window_host.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaline::testing {
namespace {

// One window under test: its name for messages, its top-level widget, and
// how it is brought to a state (a tab chosen, a width taken).
struct Shown {
    std::string name;
    QWidget* window;
};

class EveryWindow : public DetailTest {
protected:
    void SetUp() override {
        DetailTest::SetUp();
        environment_.set("TZ", "UTC");
        prepareBot();
        runBot({"tick"});
        runBot({"review", "101"});
        now_ = tessaline::now();
        ModelServices seams = services();
        seams.showDetailWindow = [this](const std::string&, ModelServices::WindowResizing resizing, bool) {
            detailHost_->resize(int(resizing.width), int(resizing.height));
            detailHost_->show();
        };
        seams.detailWindowIsOpen = [this] { return detailHost_ && detailHost_->isVisible(); };
        seams.workspace = workspace_;
        seams.askStop = [](const StopDialog::Content&) { return StopDialog::Choice::finishFirst; };
        adjustServices(seams);
        model_ = std::make_unique<AppModel>(std::move(seams));
        settle();
        model_->reload();
    }

    // What the stand-in bot knows besides its demo merge requests.
    virtual void prepareBot() {}
    // The model's services as a test needs them.
    virtual void adjustServices(ModelServices&) {}

    void TearDown() override {
        dialogs_.reset();
        windows_.clear();
        detailHost_.reset();
        DetailTest::TearDown();
    }

    // The popover as the shell builds it, in a window as tall as it.
    QWidget& popover() {
        if (!menu_) {
            auto window = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            menu_ = new MenuView(*model_, WindowHost::none());
            plugListSections(*menu_, *model_);
            layout->addWidget(menu_);
            window->show();
            menu_->setScreenHeight(1400);
            windows_.push_back(std::move(window));
        }
        return *menu_->window();
    }
    void showTab(PopoverTab tab) {
        popover();
        menu_->selectTab(tab);
        settleWindow(*menu_->window());
    }

    QWidget& detail() {
        if (!detailView_) {
            detailHost_ = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(detailHost_.get());
            layout->setContentsMargins(0, 0, 0, 0);
            detailView_ = static_cast<MRDetailView*>(MRDetailView::create(*model_, detailHost_.get()));
            layout->addWidget(detailView_);
            model_->openDetail(101, std::nullopt, true);
            waitIdle();
            spin(30);
            detailView_->refresh();
        }
        return *detailHost_;
    }

    SettingsWindow& settings() {
        if (!settings_) {
            auto window = std::make_unique<SettingsWindow>(*model_, nullptr, SettingsTab::bot);
            settings_ = window.get();
            window->show();
            EXPECT_TRUE(waitUntil([&] { return settings_->draft().loaded(); }));
            windows_.push_back(std::move(window));
        }
        return *settings_;
    }

    QWidget& onboarding() {
        if (!onboarding_) {
            auto window = std::make_unique<OnboardingView>(*model_, OnboardingChoices{});
            onboarding_ = window.get();
            window->show();
            EXPECT_TRUE(waitUntil([&] { return !model_->checksRunning() && !model_->checks().empty(); }, 180));
            spin(30);
            onboarding_->refresh();
            windows_.push_back(std::move(window));
        }
        return *onboarding_;
    }

    QWidget& updatePending() {
        if (!pending_) {
            auto window = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            Updater::forModel(*model_).setPostponedVersion("1.5.0");
            layout->addWidget(new UpdatePendingView(*model_, Updater::forModel(*model_)));
            window->show();
            pending_ = window.get();
            windows_.push_back(std::move(window));
        }
        return *pending_;
    }

    QWidget& updateDialog() {
        if (!dialogs_) {
            dialogs_ = std::make_unique<UpdateDialogs>("1.4.2");
            UpdateItem release;
            release.version = QStringLiteral("1.5.0");
            release.displayVersion = QStringLiteral("1.5.0");
            dialogs_->showUpdateFound(release, false,
                                      QUrl(QStringLiteral("https://updates.example.cz/tessaline-linux-x86_64.tar.gz")),
                                      [](UpdateChoice) {});
            spin(10);
        }
        return *dialogs_->window();
    }

    // Lets the window draw what the model holds and lay itself out.
    void settleWindow(QWidget& window) {
        spin(20);
        if (menu_ && menu_->window() == &window) menu_->refreshNow();
        QApplication::processEvents();
        if (window.layout()) window.layout()->activate();
        QApplication::processEvents();
    }

    // Every window in each of its states, brought there one after the
    // other; with `widths`, the windows the user can resize also at their
    // narrowest and at a wide width.
    void forEachWindow(const std::function<void(const std::string&, QWidget&)>& check, bool widths = false) {
        for (const auto tab : {PopoverTab::overview, PopoverTab::runs, PopoverTab::queue}) {
            showTab(tab);
            check("popover " + std::string(rawValue(tab)), popover());
        }
        // Paused, with a stop waiting for the running review: the pause tile
        // and the pending stop are shown too.
        AppModelTestAccess access{*model_};
        access.setState(BotState::parse(R"({"pausedUntil":"2099-01-01T08:00:00Z","inProgress":{"101":{"iid":101,)"
                                        R"("title":"Oprava","trigger":"tick","stage":"pass1",)"
                                        R"("startedAt":"2026-01-01T10:00:00Z"}}})"));
        access.setPendingStop(AppModel::PendingStop::quit);
        showTab(PopoverTab::overview);
        check("popover paused", popover());
        access.setPendingStop(std::nullopt);
        model_->reload();
        const std::vector<int> detailWidths = widths ? std::vector<int>{480, 600, 960} : std::vector<int>{600};
        for (const int width : detailWidths) {
            detail().resize(width, 760);
            settleWindow(detail());
            check("detail " + std::to_string(width), detail());
        }
        // The log of the newest run, a sheet over the detail window.
        const auto& shownDetail = model_->detail();
        if (shownDetail && shownDetail->data && !shownDetail->data->runs.empty()) {
            detailView_->content()->showLog(shownDetail->data->runs.front().id, 0);
            RunLogSheet* sheet = detailView_->content()->logSheet();
            EXPECT_NE(sheet, nullptr);
            if (sheet) {
                EXPECT_TRUE(waitUntil([&] { return !sheet->isReading(); }));
                settleWindow(*sheet);
                check("run log", *sheet);
                detailView_->content()->closeLog();
                spin(20);
            }
        } else {
            ADD_FAILURE() << "the detail shows no run";
        }
        const std::vector<int> settingsWidths = widths ? std::vector<int>{640, 680, 1000} : std::vector<int>{680};
        for (const SettingsTab tab : allSettingsTabs) {
            settings().setTab(tab);
            for (const int width : settingsWidths) {
                settings().resize(width, 720);
                settleWindow(settings());
                check("settings " + std::string(rawValue(tab)) + " " + std::to_string(width), settings());
            }
        }
        settleWindow(onboarding());
        check("onboarding", onboarding());
        settleWindow(updatePending());
        check("update pending", updatePending());
        settleWindow(updateDialog());
        check("update dialog", updateDialog());
    }

    std::vector<std::unique_ptr<QWidget>> windows_;
    std::unique_ptr<QWidget> detailHost_;
    MRDetailView* detailView_ = nullptr;
    MenuView* menu_ = nullptr;
    SettingsWindow* settings_ = nullptr;
    OnboardingView* onboarding_ = nullptr;
    QWidget* pending_ = nullptr;
    std::unique_ptr<UpdateDialogs> dialogs_;
};

TEST_F(EveryWindow, TabWalksEachInReadingOrder) {
    std::vector<std::string> walkedWindows;
    forEachWindow([&](const std::string& name, QWidget& window) {
        walkedWindows.push_back(name);
        SCOPED_TRACE(name);
        const std::vector<QWidget*> expected = readingOrder(window);
        const std::vector<QWidget*> walked = tabWalk(window);
        EXPECT_EQ(walked, expected) << sideBySide(walked, expected);
    });
    EXPECT_EQ(walkedWindows, (std::vector<std::string>{
                                 "popover overview", "popover runs", "popover queue", "popover paused", "detail 600",
                                 "run log", "settings bot 680", "settings models 680", "settings accounts 680",
                                 "settings projects 680", "settings briefs 680", "settings app 680", "onboarding",
                                 "update pending", "update dialog"}));
}

// Each window keeps its way in reading order by itself: a window added
// without it would depend on the order its widgets happen to be made in.
TEST_F(EveryWindow, EachKeepsItsReadingOrder) {
    forEachWindow([&](const std::string& name, QWidget& window) {
        bool kept = keepsReadingOrder(&window);
        for (const QWidget* widget : window.findChildren<QWidget*>()) kept = kept || keepsReadingOrder(widget);
        EXPECT_TRUE(kept) << name;
    });
}

// Whatever Tab reaches can be seen: every scrolling area around the stop
// scrolls to it, also when the focus comes into the area from outside it
// (Tab wrapping from the popover's footer to the header's switch, from the
// settings tabs into a page scrolled down). Twice round each window, at
// heights that make its content scroll.
TEST_F(EveryWindow, TabBringsEachStopIntoSight) {
    popover();
    menu_->setScreenHeight(560);
    int scrolled = 0;
    forEachWindow([&](const std::string& name, QWidget& window) {
        SCOPED_TRACE(name);
        const auto areas = window.findChildren<QScrollArea*>();
        if (areas.isEmpty()) return;
        const std::vector<QWidget*> stops = readingOrder(window);
        if (stops.size() < 2) return;
        QApplication::setActiveWindow(&window);
        stops.front()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        for (std::size_t step = 0; step < 2 * stops.size() + 1; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            for (QWidget* above = focused->parentWidget(); above && above != &window; above = above->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(above);
                if (!area || !area->widget() || !area->widget()->isAncestorOf(focused)) continue;
                if (area->verticalScrollBar()->maximum() > 0) ++scrolled;
                const QRect shown(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
                EXPECT_TRUE(shown.intersects(area->viewport()->rect()))
                    << describe(focused) << " is out of sight at " << shown.y() << " in a viewport "
                    << area->viewport()->height() << " tall, after Tab " << step;
            }
        }
    });
    // The popover, the detail and the settings pages scrolled.
    EXPECT_GT(scrolled, 10);
}

// Tab takes the popover's parts in the order they are read, whatever their
// places: the header, the pending stop, the search, the problems, the tabs,
// the search note, the tab's own sections in their order, then the footer;
// every stop belongs to one of them.
TEST_F(EveryWindow, TabTakesThePopoversPartsInTheirOrder) {
    const auto parts = [&](PopoverTab tab) {
        const auto section = [&](PopoverSection kind) { return menu_->sectionWidget(kind); };
        std::vector<std::pair<std::string, QWidget*>> order;
        const auto add = [&](const char* name, QWidget* widget) { order.emplace_back(name, widget); };
        add("header", menu_->header());
        add("pending stop", menu_->pendingStopSection());
        add("search", menu_->searchField());
        add("problems", section(PopoverSection::problems));
        add("tabs", menu_->tabBar());
        add("note", menu_->searchNote());
        switch (tab) {
        case PopoverTab::overview:
            add("jobs", section(PopoverSection::jobs));
            add("human review", section(PopoverSection::humanReview));
            add("watch", section(PopoverSection::watch));
            add("usage", section(PopoverSection::usage));
            add("pause", menu_->pauseSection());
            add("review", section(PopoverSection::review));
            break;
        case PopoverTab::runs: add("runs", section(PopoverSection::runs)); break;
        case PopoverTab::queue:
            add("queue", section(PopoverSection::queue));
            add("rereview", section(PopoverSection::rereview));
            add("review", section(PopoverSection::review));
            break;
        }
        add("footer", menu_->footer());
        return order;
    };
    const auto check = [&](const std::string& state, PopoverTab tab, std::size_t atLeast) {
        SCOPED_TRACE(state);
        const auto order = parts(tab);
        std::vector<std::string> visited;
        std::size_t last = 0;
        for (QWidget* stop : tabWalk(popover())) {
            std::size_t part = 0;
            while (part < order.size() &&
                   !(order[part].second && (order[part].second == stop || order[part].second->isAncestorOf(stop))))
                ++part;
            ASSERT_LT(part, order.size()) << describe(stop) << " belongs to no part";
            EXPECT_GE(part, last) << describe(stop) << " in " << order[part].first << " after "
                                  << order[last].first;
            if (visited.empty() || visited.back() != order[part].first) visited.push_back(order[part].first);
            last = std::max(last, part);
        }
        EXPECT_GE(visited.size(), atLeast) << ::testing::PrintToString(visited);
        EXPECT_EQ(visited.front(), "header");
        EXPECT_EQ(visited.back(), "footer");
    };
    for (const auto tab : {PopoverTab::overview, PopoverTab::runs, PopoverTab::queue}) {
        showTab(tab);
        check("popover " + std::string(rawValue(tab)), tab, 5);
    }
    AppModelTestAccess access{*model_};
    access.setState(BotState::parse(R"({"pausedUntil":"2099-01-01T08:00:00Z","inProgress":{"101":{"iid":101,)"
                                    R"("title":"Oprava","trigger":"tick","stage":"pass1",)"
                                    R"("startedAt":"2026-01-01T10:00:00Z"}}})"));
    access.setPendingStop(AppModel::PendingStop::quit);
    showTab(PopoverTab::overview);
    check("popover paused, a stop waiting", PopoverTab::overview, 7);
}

TEST_F(EveryWindow, NothingIsCut) {
    forEachWindow([&](const std::string& name, QWidget& window) {
        SCOPED_TRACE(name);
        const auto cut = clippedWidgets(window);
        std::string all;
        for (const auto& line : cut) all += line + "\n";
        EXPECT_TRUE(cut.empty()) << all;
    }, true);
}

// What an assistive technology reads of each window: every control that
// takes the focus has a name, no description holds markup, section headings
// are headings and the lists under them say which heading titles them.
TEST_F(EveryWindow, WhatAssistiveTechnologiesRead) {
    const QRegularExpression markup(QStringLiteral("<\\s*/?\\s*(p|br|b|i|u|s|span|div|a|font|html|body|qt|nobr|pre)\\b[^>]*>"),
                                    QRegularExpression::CaseInsensitiveOption);
    int headings = 0;
    int lists = 0;
    forEachWindow([&](const std::string& name, QWidget& window) {
        SCOPED_TRACE(name);
        std::vector<QAccessibleInterface*> all;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
            if (!node || !node->isValid() || depth > 80) return;
            all.push_back(node);
            for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(&window), 0);
        for (QAccessibleInterface* node : all) {
            const auto* widget = qobject_cast<const QWidget*>(node->object());
            const std::string what = widget ? describe(widget) : std::to_string(int(node->role()));
            const QAccessible::State state = node->state();
            if (state.focusable && !state.invisible && !state.disabled)
                EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty()) << "no name: " << what;
            // Names are what is read: the marks that isolate outside text
            // when it is drawn are no part of them.
            const QString spoken = node->text(QAccessible::Name);
            EXPECT_FALSE(spoken.contains(QChar(0x2068)) || spoken.contains(QChar(0x2069)) ||
                         spoken.contains(QChar(0x2066)) || spoken.contains(QChar(0x2067)))
                << what << " is named with isolation marks: " << spoken.toStdString();
            const QString description = node->text(QAccessible::Description);
            EXPECT_FALSE(description.contains(markup)) << what << " describes itself as " << description.toStdString();
            if (!widget || !widget->isVisibleTo(&window)) continue;
            // A section's title is a heading named by the title as written.
            if (const auto* label = qobject_cast<const SectionLabel*>(widget)) {
                ++headings;
                QAccessibleInterface* title = QAccessible::queryAccessibleInterface(label->titleBlock());
                ASSERT_NE(title, nullptr);
                EXPECT_EQ(title->role(), QAccessible::Heading) << what;
                EXPECT_EQ(title->text(QAccessible::Name), label->accessibleName()) << what;
                EXPECT_FALSE(label->accessibleName().isEmpty()) << what;
            }
            // The rows under it are a list labelled by that heading, and the
            // heading says it labels the list.
            if (const auto* list = qobject_cast<const RowList*>(widget)) {
                ++lists;
                EXPECT_EQ(node->role(), QAccessible::List) << what;
                ASSERT_NE(list->heading(), nullptr) << what;
                const auto labels = node->relations(QAccessible::Label);
                ASSERT_EQ(labels.size(), 1) << what;
                EXPECT_EQ(labels.front().first->object(), list->heading()->titleBlock()) << what;
                EXPECT_EQ(labels.front().first->role(), QAccessible::Heading) << what;
                EXPECT_EQ(node->text(QAccessible::Name), list->heading()->accessibleName()) << what;
                const auto labelled = labels.front().first->relations(QAccessible::Labelled);
                ASSERT_EQ(labelled.size(), 1) << what;
                EXPECT_EQ(labelled.front().first->object(), widget) << what;
            }
        }
    });
    EXPECT_GT(headings, 10);
    EXPECT_GT(lists, 5);
}

// Merge requests whose titles, authors and errors hold every kind of line
// break, control characters (BEL, ESC, C1), unclosed overrides and isolates,
// a title of 5 000 characters, and a project named with an override; a
// configuration whose accounts, Linear team, model and effort hold line
// breaks and control characters too.
class HostileText : public EveryWindow {
protected:
    void prepareBot() override {
        scenario(fixtureText("hostile/scenario.json"));
        writeFile(configDir() + "/config.json", fixtureText("hostile/config.json"));
    }
};

// Whether a drawn line holds nothing that breaks it or draws as a box.
bool drawsOnOneLine(const QString& line) {
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return false;
    }
    return true;
}

// What a person reads, not a decoration (a separating dot).
bool readable(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// In every window, outside text is drawn line by line without a control
// character, read plain (names, descriptions, titles), and every text drawn
// is in the accessibility tree as named static text; a row read from the
// keyboard says what the row shows.
TEST_F(HostileText, IsDrawnOnItsLinesAndReadPlain) {
    int texts = 0;
    int rows = 0;
    int pickers = 0;
    forEachWindow([&](const std::string& name, QWidget& window) {
        SCOPED_TRACE(name);
        // For people to look at.
        savePicture(window.grab().toImage(), QString::fromStdString("hostile text " + name));
        const QStringList unplain = namesNotPlain(&window);
        EXPECT_TRUE(unplain.isEmpty()) << unplain.join(u'\n').toStdString();
        EXPECT_TRUE(isPlainText(window.windowTitle())) << window.windowTitle().toStdString();
        // What every painted text shows is heard, whatever name it was given.
        const QStringList unheard = paintedTextsNotHeard(&window);
        EXPECT_TRUE(unheard.isEmpty()) << unheard.join(u'\n').toStdString();
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&window)) continue;
            QString shown;
            QStringList lines;
            if (const auto* block = qobject_cast<const TextBlock*>(widget)) {
                shown = block->text();
                lines = block->visibleLines(block->width());
            } else if (const auto* author = qobject_cast<const AuthorLine*>(widget)) {
                shown = author->plainText();
                lines = author->visibleLines(author->width());
            } else if (const auto* chip = qobject_cast<const Chip*>(widget)) {
                shown = chip->text();
                lines = {chip->look().text};
            } else if (const auto* selectable = qobject_cast<const SelectableText*>(widget)) {
                shown = selectable->text();
            } else {
                continue;
            }
            for (const QString& line : lines)
                EXPECT_TRUE(drawsOnOneLine(line)) << describe(widget) << " draws " << line.toStdString();
            if (!readable(shown)) continue;
            ++texts;
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(node->role() == QAccessible::StaticText || node->role() == QAccessible::Heading)
                << describe(widget) << " is read as role " << int(node->role());
            EXPECT_TRUE(readable(node->text(QAccessible::Name)))
                << describe(widget) << " is read without a name";
        }
        // The controls that draw their text on one line: buttons, and the
        // items of pickers and menus.
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&window))
                EXPECT_TRUE(drawsOnOneLine(button->text()))
                    << describe(button) << " draws " << button->text().toStdString();
        for (const QComboBox* picker : window.findChildren<QComboBox*>()) {
            if (!picker->isVisibleTo(&window)) continue;
            ++pickers;
            for (int index = 0; index < picker->count(); ++index)
                EXPECT_TRUE(drawsOnOneLine(picker->itemText(index)))
                    << describe(picker) << " draws " << picker->itemText(index).toStdString();
        }
        for (const QMenu* menu : window.findChildren<QMenu*>())
            for (const QAction* action : menu->actions()) {
                // An outside text menu draws what its item keeps beside the text.
                const QVariant drawn = action->property("tessalineShownText");
                const QString text = drawn.isValid() ? drawn.toString() : action->text();
                EXPECT_TRUE(drawsOnOneLine(text)) << describe(menu) << " draws " << text.toStdString();
            }
        for (const MRRow* row : window.findChildren<MRRow*>()) {
            if (!row->isVisibleTo(&window)) continue;
            ++rows;
            const QString description = row->link()->accessibleDescription();
            EXPECT_TRUE(description.contains(row->authorLine()->plainText()))
                << describe(row->link()) << " reads " << description.toStdString();
        }
    });
    EXPECT_GT(texts, 100);
    EXPECT_GT(rows, 5);
    EXPECT_GT(pickers, 5);
}

// A painted text given a name of its own, a title over what it shows (the
// popover footer's "Chyba" over a notice, "Odkaz ke stažení" over the link
// of the update window): read as static text by that name and described by
// what it shows, plain, and still so once it shows something else. Every
// painted text of the program named so is a case here.
TEST_F(HostileText, APaintedTextNamedOtherwiseIsDescribedByWhatItShows) {
    const std::string project = "loomfield/\u202elive";
    const auto archiveGone = [&](std::int64_t iid, const std::optional<std::string>& from) {
        std::string json = R"({"iid":)" + std::to_string(iid) +
                           R"(,"outcome":"failed","startedAt":"2026-12-16T10:00:00.000Z","archivePath":")" +
                           stateDir() + "/runs/gone\"";
        if (from) json += R"(,"project":")" + *from + "\"";
        model_->openArchive(*RunRecord::from(JSONValue::parse(json + "}")));
        settleWindow(popover());
        return menu_->frame()->footer()->notice();
    };
    const auto plainMr = [&](std::int64_t iid, const std::optional<std::string>& from) {
        return QString::fromStdString(plainLine(model_->projectScope().isolatedMr(iid, from)));
    };
    const auto updateLink = [&](const char* address) -> QWidget* {
        updateDialog();
        UpdateItem release;
        release.version = QStringLiteral("1.5.0");
        dialogs_->showUpdateFound(release, false, QUrl(QString::fromLatin1(address)), [](UpdateChoice) {});
        settleWindow(updateDialog());
        for (auto* text : updateDialog().findChildren<SelectableText*>())
            if (text->isVisibleTo(&updateDialog())) return text;
        return nullptr;
    };
    struct Shown {
        std::function<QWidget*()> show;
        QString read; // what it shows, as read
    };
    struct Case {
        std::string where;
        QString name;
        std::vector<Shown> texts;
    };
    const std::vector<Case> cases = {
        {"the popover footer's notice",
         QStringLiteral("Chyba"),
         {{[&] { return archiveGone(77, project); },
           QStringLiteral("Archiv běhu ") + plainMr(77, project) + QStringLiteral(" na disku není.")},
          {[&] { return archiveGone(78, std::nullopt); },
           QStringLiteral("Archiv běhu ") + plainMr(78, std::nullopt) + QStringLiteral(" na disku není.")}}},
        {"the update window's link",
         QStringLiteral("Odkaz ke stažení"),
         {{[&] { return updateLink("https://updates.example.cz/tessaline-linux-x86_64.tar.gz"); },
           QStringLiteral("https://updates.example.cz/tessaline-linux-x86_64.tar.gz")},
          {[&] { return updateLink("https://updates.example.cz/1.5.1/tessaline-linux-x86_64.tar.gz"); },
           QStringLiteral("https://updates.example.cz/1.5.1/tessaline-linux-x86_64.tar.gz")}}},
    };
    for (const Case& one : cases) {
        for (const Shown& text : one.texts) {
            SCOPED_TRACE(one.where + ": " + text.read.toStdString());
            QWidget* widget = text.show();
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->isVisibleTo(widget->window()));
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->role(), QAccessible::StaticText);
            EXPECT_EQ(node->text(QAccessible::Name).toStdString(), one.name.toStdString());
            const QString description = node->text(QAccessible::Description);
            EXPECT_EQ(description.toStdString(), text.read.toStdString());
            EXPECT_TRUE(isPlainText(description) && isTidyReading(description)) << description.toStdString();
        }
    }
    // The first notice drew its project isolated: the marks are drawn, not read.
    EXPECT_TRUE(plainMr(77, project) != QString::fromStdString(model_->projectScope().isolatedMr(77, project)));
}

// The windows over the real tessaline-launchctl in the temporary home, with
// the stop question answered as the test says and the login item in the
// home.
class CheckableControls : public EveryWindow {
protected:
    void prepareBot() override { useLaunchctlIn(home(), environment_); }

    void adjustServices(ModelServices& seams) override {
        useSystemLaunchctl(seams);
        seams.askStop = [this](const StopDialog::Content& content) {
            asked_.push_back(content.title);
            return answer_;
        };
        const std::string entry = home() + "/.config/autostart/tessaline.desktop";
        seams.loginItemEnabled = [entry] { return LoginItem::isEnabled(entry); };
        seams.setLoginItem = [entry](bool on) {
            if (on)
                LoginItem::enable(entry, "/usr/bin/tessaline");
            else
                LoginItem::disable(entry);
        };
    }

    void TearDown() override {
        endReview();
        // Leave no supervisor behind.
        if (model_) {
            waitUntil([&] { return !model_->toggling(); }, 60);
            unloadAgent(*model_);
        }
        EveryWindow::TearDown();
    }

    // The header's switch, the bot switched on (its agent loaded).
    QAbstractButton* botSwitch() {
        if (model_->agentLoaded() != std::optional<bool>(true)) await(model_->switchBot(true));
        EXPECT_EQ(model_->agentLoaded(), std::optional<bool>(true)) << model_->notice().value_or("");
        showTab(PopoverTab::overview);
        waitUntil([&] { return menu_->header()->botSwitch()->isEnabled(); }, 30);
        return menu_->header()->botSwitch();
    }

    void showSettings(SettingsTab tab) {
        settings().setTab(tab);
        settleWindow(settings());
    }
    // The switch of that name on a settings tab.
    QAbstractButton* settingsSwitch(SettingsTab tab, const QString& name) {
        showSettings(tab);
        for (SwitchToggle* toggle : settings().findChildren<SwitchToggle*>())
            if (toggle->accessibleName() == name && toggle->isVisibleTo(&settings())) return toggle;
        ADD_FAILURE() << "no switch " << name.toStdString();
        return nullptr;
    }
    ProjectsSettingsTab& projectsTab() {
        return *qobject_cast<ProjectsSettingsTab*>(settings().page(SettingsTab::projects));
    }
    // The projects tab with the projects of the bot's report loaded.
    ProjectsSettingsTab& projectsLoaded() {
        showSettings(SettingsTab::projects);
        ProjectsDraft& draft = projectsTab().draft();
        if (!draft.choices() && !draft.loadingChoices()) draft.fetchChoices();
        EXPECT_TRUE(waitUntil([&] { return draft.choices().has_value(); }, 60));
        projectsTab().sync();
        return projectsTab();
    }
    // The row of the project watched first when the test began, all
    // projects shown so that it stays when it is no longer watched.
    ProjectRowView* firstProject() {
        projectsLoaded();
        if (projectKey_.empty() && !projectsTab().draft().watched().empty())
            projectKey_ = projectsTab().draft().watched().front().key;
        if (!projectsTab().draft().showAll()) projectsTab().draft().setShowAll(true);
        projectsTab().sync();
        return projectsTab().row(projectKey_);
    }
    bool projectWatched() {
        const auto& projects = projectsTab().draft().watched();
        return std::any_of(projects.begin(), projects.end(), [&](const auto& p) { return p.key == projectKey_; });
    }

    // A pill of the runs tab's filter bar.
    ToggleChip* pill(std::size_t index) {
        showTab(PopoverTab::runs);
        auto* bar = popover().findChild<RunFilterBar*>();
        return bar ? bar->pill(int(index)) : nullptr;
    }
    bool pillHeld(std::size_t index) {
        return StoredRunFilter::of(*model_).filter(model_->projectScope()).kinds.contains(allRunFilterKinds[index]);
    }

    // The choices of a new configuration in the onboarding window: of its
    // post mode or of its profile.
    std::string chosen(bool profile) {
        return profile ? std::string(rawValue(onboarding_->choices().profile)) : onboarding_->choices().mode;
    }
    // The shown options.
    std::vector<RadioChoiceRow*> options(bool profile) {
        onboarding();
        std::vector<RadioChoiceRow*> shown;
        for (CheckRowView* row : onboarding_->rows())
            for (RadioChoiceRow* option : profile ? row->profileRows() : row->modeRows())
                if (option->isVisibleTo(onboarding_)) shown.push_back(option);
        return shown;
    }
    RadioChoiceRow* option(bool profile, const std::string& raw) {
        for (RadioChoiceRow* shown : options(profile))
            if (shown->raw() == raw) return shown;
        return nullptr;
    }

    // A review of !101 running, as the bot writes it in state.json, its
    // process alive until endReview. A tick of the agent that read the state
    // before it was written writes it back without the review: it is written
    // again once no tick holds the lock.
    void startReview() {
        if (review_ <= 0) {
            review_ = ::fork();
            ASSERT_GE(review_, 0);
            if (review_ == 0) {
                ::pause();
                ::_exit(0);
            }
        }
        const std::string job = R"({"inProgress":{"101":{"iid":101,"title":"Oprava","trigger":"tick",)"
                                R"("stage":"pass1","startedAt":"2026-01-01T10:00:00Z","pid":)" +
                                std::to_string(review_) + "}}}";
        const auto written = [&] {
            const auto text = fileText(statePath("state.json"));
            return text && text->find(R"("pid":)" + std::to_string(review_)) != std::string::npos;
        };
        for (int tries = 0; tries < 10; ++tries) {
            writeFile(statePath("state.json.new"), job);
            std::filesystem::rename(statePath("state.json.new"), statePath("state.json"));
            ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(statePath("tick.lock")); }, 60));
            if (written()) break;
        }
        ASSERT_TRUE(written());
        model_->reload();
        ASSERT_TRUE(waitUntil([&] { return model_->busyMergeRequests() == std::vector<std::string>{"!101"}; }, 30));
    }
    void endReview() {
        if (review_ <= 0) return;
        ::kill(review_, SIGKILL);
        ::waitpid(review_, nullptr, 0);
        review_ = 0;
    }

    std::string projectKey_;
    pid_t review_ = 0;
    std::vector<std::string> asked_;
    StopDialog::Choice answer_ = StopDialog::Choice::stopNow;
};

// A click, or an action of an assistive technology, on a control.
void act(QAbstractButton* control, const QString& way) {
    if (way == QLatin1String("click")) {
        // Where the pointer can reach it: scrolled into sight.
        for (QWidget* above = control->parentWidget(); above; above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above)) area->ensureWidgetVisible(control, 0, 0);
        QApplication::processEvents();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        return;
    }
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(node && node->actionInterface());
    node->actionInterface()->doAction(way);
}

std::string flag(bool on) { return on ? "on" : "off"; }

// Every checkable control of every window acts on each action an assistive
// technology may take on it (toggle, press) as on a click: the model or the
// draft sees what a click makes it see, and the control shows, and is read
// as, what the program then holds, at once and once it has acted; never a
// state of its own. Each way is taken from the same start, then taken again
// on what brings the program back. The table holds every checkable control
// the windows show.
TEST_F(CheckableControls, EachActsOnEveryAccessibleActionAsAClickDoes) {
    struct Row {
        std::string name;
        // The control, its window shown and the program in the row's state.
        std::function<QAbstractButton*()> control;
        // What brings the program back, taken the same way (the control
        // itself for a switch); none when nothing lasting changes.
        std::function<QAbstractButton*()> back;
        // What the program holds that a click changes.
        std::function<std::string()> effect;
        // The state a control shows as the program holds it.
        std::function<bool(QAbstractButton*)> held;
    };
    const auto bot = [&] {
        return "agent " + flag(model_->agentLoaded().value_or(false)) + ", wanted " +
               defaults_->value(QStringLiteral("botWanted")).toString().toStdString() + ", pending stop " +
               flag(model_->pendingStop().has_value());
    };
    const auto botSwitchOn = [&](QAbstractButton*) { return model_->botSwitchOn(); };
    const auto shownSwitch = [&]() -> QAbstractButton* {
        showTab(PopoverTab::overview);
        waitUntil([&] { return menu_->header()->botSwitch()->isEnabled(); }, 30);
        return menu_->header()->botSwitch();
    };
    std::vector<Row> rows = {
        {"the bot switch",
         [&] {
             answer_ = StopDialog::Choice::stopNow;
             return botSwitch();
         },
         shownSwitch, bot, botSwitchOn},
        {"the bot switch, a review running, the question cancelled",
         [&] {
             QAbstractButton* control = botSwitch();
             startReview();
             answer_ = StopDialog::Choice::cancel;
             asked_.clear();
             settleWindow(popover());
             return control;
         },
         nullptr, [&] { return bot() + ", asked " + ::testing::PrintToString(asked_); }, botSwitchOn},
    };
    for (std::size_t index = 0; index < allRunFilterKinds.size(); ++index)
        rows.push_back({"the runs filter pill " + std::to_string(index), [&, index] { return pill(index); },
                        [&, index] { return pill(index); }, [&] { return StoredRunFilter::of(*model_).kinds(); },
                        [&, index](QAbstractButton*) { return pillHeld(index); }});
    // The settings' switches, each over a field of the draft.
    struct Flag {
        SettingsTab tab;
        QString name;
        std::function<bool(const BotSettings&)> field;
        std::function<void()> before; // what must hold for the switch to be shown and usable
    };
    const auto draftEdit = [&](std::function<void(BotSettings&)> change) {
        return [this, change] { settings().draft().edit(change); };
    };
    std::vector<Flag> flags = {
        {SettingsTab::bot, QStringLiteral("Dávat approve při verdiktu APPROVE"),
         [](const BotSettings& s) { return s.approve; }, nullptr},
        {SettingsTab::bot, QStringLiteral("Hlídat MR, které chtějí i lidské review"),
         [](const BotSettings& s) { return s.humanReviewEnabled; }, nullptr},
        {SettingsTab::bot, QStringLiteral("Počítat i počet změněných souborů"),
         [](const BotSettings& s) { return s.humanReviewMaxFiles.has_value(); },
         draftEdit([](BotSettings& s) { s.humanReviewEnabled = true; })},
        {SettingsTab::bot, QStringLiteral("Týdenní strop bota (USD ekv.)"),
         [](const BotSettings& s) { return s.weeklyBudgetUsd.has_value(); }, nullptr},
        {SettingsTab::bot, QStringLiteral("Jen v aktivních hodinách (místní čas)"),
         [](const BotSettings& s) { return s.activeHours.has_value(); }, nullptr},
        {SettingsTab::bot, QStringLiteral("Čekat na doběhnutí pipeline"),
         [](const BotSettings& s) { return s.waitForPipeline; }, nullptr},
        {SettingsTab::bot, QStringLiteral("Přeskakovat drafty"), [](const BotSettings& s) { return s.skipDrafts; },
         nullptr},
        {SettingsTab::bot, QStringLiteral("Recenzovat i moje MR"), [](const BotSettings& s) { return s.reviewOwnMrs; },
         nullptr},
        {SettingsTab::bot, QStringLiteral("Automatické re-review"),
         [](const BotSettings& s) { return s.autoRereview; }, nullptr},
        {SettingsTab::models,
         QString::fromUtf8(ModelsTabTexts::allowDocker.data(), qsizetype(ModelsTabTexts::allowDocker.size())),
         [](const BotSettings& s) { return s.allowDocker; }, nullptr},
        {SettingsTab::models,
         QString::fromUtf8(ModelsTabTexts::allowAgentTool.data(), qsizetype(ModelsTabTexts::allowAgentTool.size())),
         [](const BotSettings& s) { return s.allowAgentTool; }, nullptr},
    };
    // The caps: the Codex ones show while Codex reviews.
    for (const BotSettings::Cap* cap : {&BotSettings::fiveHourCap(), &BotSettings::sevenDayCap(),
                                        &BotSettings::dailyCap(), &BotSettings::codexFiveHourCap(),
                                        &BotSettings::codexSevenDayCap()}) {
        const bool codex = cap == &BotSettings::codexFiveHourCap() || cap == &BotSettings::codexSevenDayCap();
        flags.push_back({SettingsTab::bot, QString::fromStdString(cap->title),
                         [key = cap->keyPath](const BotSettings& s) { return (s.*key).has_value(); },
                         codex ? draftEdit([](BotSettings& s) { s.provider = Provider::codex; })
                               : std::function<void()>()});
    }
    for (const Flag& one : flags) {
        const auto control = [&, one]() -> QAbstractButton* {
            if (one.before) one.before();
            return settingsSwitch(one.tab, one.name);
        };
        rows.push_back({"settings: " + one.name.toStdString(), control, control,
                        [&, one] { return flag(one.field(settings().draft().settings())); },
                        [&, one](QAbstractButton*) { return one.field(settings().draft().settings()); }});
    }
    const auto loginSwitch = [&] { return settingsSwitch(SettingsTab::bot, QStringLiteral("Spustit po přihlášení")); };
    rows.push_back({"settings: Spustit po přihlášení", loginSwitch, loginSwitch,
                    [&] { return flag(model_->launchAtLogin()); },
                    [&](QAbstractButton*) { return model_->launchAtLogin(); }});
    const auto showAll = [&]() -> QAbstractButton* { return projectsLoaded().showAllSwitch(); };
    rows.push_back({"settings: Ukázat i projekty bez mé aktivity", showAll, showAll,
                    [&] { return flag(projectsTab().draft().showAll()); },
                    [&](QAbstractButton*) { return projectsTab().draft().showAll(); }});
    const auto watchSwitch = [&]() -> QAbstractButton* {
        ProjectRowView* row = firstProject();
        return row ? row->watchSwitch() : nullptr;
    };
    rows.push_back({"settings: a project's \"hlídat\"", watchSwitch, watchSwitch, [&] { return flag(projectWatched()); },
                    [&](QAbstractButton*) { return projectWatched(); }});
    const auto disclosure = [&]() -> QAbstractButton* {
        ProjectRowView* row = firstProject();
        return row ? row->findChild<DisclosureLine*>() : nullptr;
    };
    rows.push_back({"settings: a project's models", disclosure, disclosure,
                    [&] { return flag(projectsTab().draft().modelsOpen(projectKey_)); },
                    [&](QAbstractButton*) { return projectsTab().draft().modelsOpen(projectKey_); }});
    // Each option of a radio choice: taken while another is chosen, then the
    // one chosen before is taken again.
    for (const bool profile : {false, true}) {
        for (RadioChoiceRow* shown : options(profile)) {
            const std::string raw = shown->raw();
            auto previous = std::make_shared<std::string>();
            rows.push_back({std::string("onboarding: the ") + (profile ? "profile " : "post mode ") + raw,
                            [&, profile, raw, previous]() -> QAbstractButton* {
                                if (chosen(profile) == raw)
                                    for (RadioChoiceRow* other : options(profile))
                                        if (other->raw() != raw) {
                                            other->click();
                                            break;
                                        }
                                *previous = chosen(profile);
                                return option(profile, raw);
                            },
                            [&, profile, previous] { return option(profile, *previous); },
                            [&, profile] { return chosen(profile); },
                            [&, profile](QAbstractButton* option) {
                                return static_cast<RadioChoiceRow*>(option)->raw() == chosen(profile);
                            }});
        }
    }

    std::vector<const QWidget*> driven;
    // Each driven control by its class and name, for those made anew.
    std::vector<std::pair<std::string, QString>> drivenKinds;
    const auto kind = [](const QWidget* widget) {
        return std::pair<std::string, QString>(widget->metaObject()->className(), widget->accessibleName());
    };
    const auto drive = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        QAbstractButton* control = row.control();
        ASSERT_TRUE(control);
        ASSERT_TRUE(control->isVisibleTo(control->window()) && control->isEnabled()) << describe(control);
        driven.push_back(control);
        drivenKinds.push_back(kind(control));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(node && node->actionInterface()) << describe(control);
        EXPECT_TRUE(node->state().checkable) << describe(control);
        // Read as Qt reads a checkable button.
        EXPECT_EQ(node->role(), control->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox)
            << describe(control);
        QStringList taken{QStringLiteral("click")};
        for (const QString& name : node->actionInterface()->actionNames())
            if (name != QAccessibleActionInterface::setFocusAction()) taken << name;
        // Offered as Qt offers it for a checkable button; pressing is taken
        // too, listed or not.
        EXPECT_TRUE(taken.contains(QAccessibleActionInterface::toggleAction())) << taken.join(u' ').toStdString();
        if (!taken.contains(QAccessibleActionInterface::pressAction()))
            taken << QAccessibleActionInterface::pressAction();
        const auto shows = [&](QAbstractButton* shown) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(shown);
            return read->state().checked == row.held(shown) && shown->isChecked() == row.held(shown);
        };
        const auto shown = [&](QAbstractButton* shown) {
            return "shows " + flag(shown->isChecked()) + ", read " +
                   flag(QAccessible::queryAccessibleInterface(shown)->state().checked) + ", the program holds " +
                   flag(row.held(shown));
        };
        std::optional<std::pair<std::string, std::string>> clicked;
        for (const QString& way : taken) {
            SCOPED_TRACE(way.toStdString());
            control = row.control();
            ASSERT_TRUE(control);
            const std::string before = row.effect();
            act(control, way);
            // At once, before it has acted: what the program holds.
            EXPECT_TRUE(shows(control)) << shown(control);
            ASSERT_TRUE(waitUntil([&] { return row.effect() != before && !model_->toggling(); }, 30))
                << "nothing changed: " << before << "; " << shown(control);
            const std::pair<std::string, std::string> change{before, row.effect()};
            if (clicked)
                EXPECT_EQ(change, *clicked) << "a click did otherwise";
            else
                clicked = change;
            EXPECT_TRUE(waitUntil([&] { return shows(control); }, 10)) << shown(control);
            if (!row.back) continue;
            QAbstractButton* back = row.back();
            ASSERT_TRUE(back);
            driven.push_back(back);
            act(back, way);
            EXPECT_TRUE(waitUntil([&] { return row.effect() == before && !model_->toggling(); }, 30))
                << "not brought back: " << row.effect();
            EXPECT_TRUE(waitUntil([&] { return shows(control) && shows(back); }, 10))
                << shown(control) << "; " << shown(back);
        }
    };
    for (const Row& row : rows) drive(row);

    // Every checkable control the windows show, in every state they are
    // brought to, is one of the table's, and offers toggling and pressing.
    int checkable = 0;
    forEachWindow([&](const std::string& name, QWidget& window) {
        SCOPED_TRACE(name);
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
            if (!node || !node->isValid() || depth > 80) return;
            for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
            const QAccessible::State state = node->state();
            if (!state.checkable || state.invisible) return;
            ++checkable;
            const auto* widget = qobject_cast<const QWidget*>(node->object());
            const std::string what = widget ? describe(widget) : std::to_string(int(node->role()));
            EXPECT_TRUE(widget &&
                        (std::find(driven.begin(), driven.end(), widget) != driven.end() ||
                         std::find(drivenKinds.begin(), drivenKinds.end(), kind(widget)) != drivenKinds.end()))
                << "a checkable control the table does not drive: " << what;
            if (state.disabled) return;
            const QStringList actions =
                node->actionInterface() ? node->actionInterface()->actionNames() : QStringList();
            EXPECT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction()) &&
                        actions.contains(QAccessibleActionInterface::pressAction()))
                << what << " offers " << actions.join(u' ').toStdString();
        };
        walk(QAccessible::queryAccessibleInterface(&window), 0);
    });
    EXPECT_GT(checkable, 20);
}

// The option chosen already, clicked or taken by an assistive technology,
// stays chosen all along: it is never unchecked on the way, so nothing hears
// it change.
TEST_F(CheckableControls, TheChosenOptionTakenAgainStaysCheckedAllAlong) {
    for (const bool profile : {false, true}) {
        for (const QString& way : {QStringLiteral("click"), QAccessibleActionInterface::toggleAction(),
                                  QAccessibleActionInterface::pressAction()}) {
            SCOPED_TRACE(std::string(profile ? "profile, " : "post mode, ") + way.toStdString());
            ASSERT_FALSE(options(profile).empty()) << "the window shows no option";
            const std::string before = chosen(profile);
            RadioChoiceRow* shown = option(profile, before);
            ASSERT_TRUE(shown) << before;
            ASSERT_TRUE(shown->isChecked());
            QSignalSpy toggled(shown, &QAbstractButton::toggled);
            act(shown, way);
            QApplication::processEvents();
            EXPECT_EQ(toggled.count(), 0) << "it was unchecked and checked again";
            EXPECT_TRUE(shown->isChecked());
            EXPECT_EQ(chosen(profile), before);
        }
    }
}

} // namespace
} // namespace tessaline::testing
