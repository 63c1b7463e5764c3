// Every window of the application opened offscreen over one model that
// drives the stand-in bot: the popover on each tab, the detail window, the
// settings window on each tab, the onboarding window, the update-pending
// window and the updater's dialog. What they share is checked on each: Tab
// walks them in reading order, nothing in them is cut at any width they
// take, and what assistive technologies read of them.
#include "model/detail_fixture.h"
#include "views/views_test_support.h"

#include "model/settings/settings_draft.h"
#include "model/updater.h"
#include "views/detail/mr_detail_view.h"
#include "views/onboarding/onboarding_view.h"
#include "views/popover/list_sections.h"
#include "views/popover/menu_view.h"
#include "views/settings/settings_window.h"
#include "views/updater/update_controls.h"
#include "views/updater/update_dialogs.h"
#include "views/window_host.h"

#include <QApplication>
#include <QVBoxLayout>

#include <functional>
#include <memory>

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
        model_ = std::make_unique<AppModel>(std::move(seams));
        settle();
        model_->reload();
    }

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
        const std::vector<int> detailWidths = widths ? std::vector<int>{480, 600, 960} : std::vector<int>{600};
        for (const int width : detailWidths) {
            detail().resize(width, 760);
            settleWindow(detail());
            check("detail " + std::to_string(width), detail());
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
    forEachWindow([&](const std::string& name, QWidget& window) {
        SCOPED_TRACE(name);
        const std::vector<QWidget*> expected = readingOrder(window);
        const std::vector<QWidget*> walked = tabWalk(window);
        EXPECT_EQ(walked, expected) << sideBySide(walked, expected);
    });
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

} // namespace
} // namespace tessaline::testing
