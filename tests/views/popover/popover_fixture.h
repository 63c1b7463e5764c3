// A model over the stand-in bot in a temporary home, fed by one real tick of
// the bot (its state, queue, runs and usage files), and the popover over it.
#pragma once

#include "model_fixture.h"
#include "recording_workspace.h"

#include "core/labels.h"
#include "core/labels_detail.h"
#include "model/popover/popover_plan.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/menu_view.h"
#include "views/popover/mr_row_kit.h"
#include "views/popover/popover_frame.h"
#include "views/popover/popover_section.h"
#include "views/window_host.h"
#include "views_test_support.h"

#include "views/kit/captions.h"
#include "views/kit/tile.h"

#include <QBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace tessaline::testing {

// A window host that remembers what it was asked to show.
struct RecordingHost : WindowHost {
    // One word per request in call order, so a test can check both which window was asked for and
    // how often.
    std::vector<std::string> shown;
    void showSettings() override { shown.push_back("settings"); }
    void showOnboarding() override { shown.push_back("onboarding"); }
};

// A stand-in list section for the pictures: a label and one row per item,
// built from the row kit and kept by key.
class DemoRows : public QWidget, public PopoverSectionView {
public:
    // The plain values one row is drawn from. The lambdas in plugDemoSections() fill it by
    // position, and project, title, author and detail share one type, so a changed field order
    // would still compile and put texts in the wrong place.
    struct Item {
        std::int64_t iid = 0;
        std::optional<std::string> project;
        std::optional<std::string> title;
        std::optional<std::string> author;
        std::optional<std::string> detail;
        std::string when;
    };
    using Items = std::function<std::vector<Item>(const PopoverPlan&, const PopoverContext&)>;

    DemoRows(AppModel& model, const QString& title, Items items) : model_(model), items_(std::move(items)) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        stack->addWidget(new SectionLabel(title));
        // The section label sits at layout index 0, so the keyed rows begin at 1 and the label
        // stays above them however the rows are reordered or removed.
        rows_ = std::make_unique<KeyedRows<std::string, Tile>>(stack, 1);
    }

    void apply(const PopoverPlan& plan, const PopoverContext& context) override {
        const auto items = items_(plan, context);
        // The key joins project and iid: project "a/b" with iid 7 gives "a/b!7", and without a
        // project "!7", so equal numbers in two projects stay two rows. A kept row goes through
        // the last function alone, which is why the make function builds an empty frame and puts
        // no changing text in it.
        rows_->apply(
            items, [](const Item& item) { return item.project.value_or("") + "!" + std::to_string(item.iid); },
            [this](const Item& item) {
                // The link is given its iid and project once, when the row is made. That suffices
                // because both are part of the key: another number or project means another row.
                auto* link = new MRLink(model_, item.iid, item.project,
                                        QString::fromUtf8(Labels::mrLinkHint.data(), qsizetype(Labels::mrLinkHint.size())));
                auto* lines = new MRLines(2);
                auto* header = new MRHeader(item.iid, std::nullopt);
                header->trailingLayout()->addWidget(new WhenText);
                lines->addLine(header);
                auto* detail = new MRDetail(model_, item.project);
                detail->contentLayout()->addWidget(new AuthorLine(std::nullopt, std::nullopt, Theme::ink2(), 2), 1);
                lines->addLine(detail);
                link->contentLayout()->addWidget(lines);
                return mrRowTile(link);
            },
            [](Tile& tile, const Item& item) {
                // The parts are looked up by type anywhere below the tile and used without a null
                // check, so the make function must put one MRHeader, one WhenText inside it and
                // one AuthorLine in every row.
                auto* header = tile.findChild<MRHeader*>();
                header->setIid(item.iid);
                header->setTitle(item.title ? std::optional<QString>(QString::fromStdString(*item.title)) : std::nullopt);
                header->findChild<WhenText*>()->setText(QString::fromStdString(item.when));
                // Keeps a missing text missing instead of turning it into an empty string, so the
                // author line can tell the two apart.
                auto q = [](const std::optional<std::string>& text) {
                    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
                };
                tile.findChild<AuthorLine*>()->setTexts(q(item.author), q(item.detail));
            });
    }

    KeyedRows<std::string, Tile>& rows() { return *rows_; }

private:
    AppModel& model_;
    Items items_;
    // Destroyed with the section's members, before the QWidget base deletes the layout and the row
    // widgets.
    std::unique_ptr<KeyedRows<std::string, Tile>> rows_;
};

// The constructor only runs the bot and sets the clock. A test calls build() before anything that
// uses access_ or menu_, since both are null until then.
class PopoverTest : public ModelTest {
protected:
    PopoverTest() {
        environment_.set("TZ", "UTC");
        // The bot writes runs at the real time; the model's clock follows it.
        runBot({"tick"});
        // Read after the tick, so the times the bot has just written do not lie ahead of the
        // model's clock.
        now_ = tessaline::now();
    }

    void build() {
        ModelServices svc = services();
        svc.workspace = workspace_;
        // Opens no window: the title is kept, with a suffix when activation was asked for, so "X"
        // becomes "X (activated)".
        svc.showDetailWindow = [this](const std::string& title, ModelServices::WindowResizing, bool activate) {
            detailWindows_.push_back(title + (activate ? " (activated)" : ""));
        };
        // Counts as open from the first recorded title on, until a test clears the list.
        svc.detailWindowIsOpen = [this] { return !detailWindows_.empty(); };
        // A fixed answer, so a test that stops the bot does not wait for a dialog.
        svc.askStop = [](const StopDialog::Content&) { return StopDialog::Choice::finishFirst; };
        model_ = std::make_unique<AppModel>(svc);
        settle();
        access_ = std::make_unique<AppModelTestAccess>(AppModelTestAccess{*model_});
        menu_ = std::make_unique<MenuView>(*model_, host_);
    }

    // Plugs stand-in list sections so the pictures show rows.
    void plugDemoSections() {
        using Item = DemoRows::Item;
        auto runs = [](const PopoverPlan& plan, const PopoverContext& context) {
            std::vector<Item> items;
            for (const auto& run : plan.search.filter(plan.lists.runs, plan.lists.scope)) {
                // A run without a finish time is shown with the current time in its place.
                items.push_back({run.iid, searchProject(run),
                                 run.title ? std::optional<std::string>(run.title->str()) : std::nullopt,
                                 run.author ? std::optional<std::string>(run.author->str()) : std::nullopt,
                                 std::string("review hotové"), Labels::runTime(run.finishedAt.value_or(context.now),
                                                                                context.now, context.calendar)});
            }
            return items;
        };
        auto human = [](const PopoverPlan& plan, const PopoverContext&) {
            std::vector<Item> items;
            for (const auto& item : plan.search.filter(plan.lists.humanReview, plan.lists.scope))
                items.push_back({item.iid, item.project, item.title, item.author, std::string("čeká na člověka"), ""});
            return items;
        };
        auto queue = [](const PopoverPlan& plan, const PopoverContext&) {
            std::vector<Item> items;
            // Without a queue there are no decisions to read; the empty list leaves the section
            // with its label alone.
            if (!plan.lists.queue) return items;
            for (const auto& decision : plan.search.filter(plan.lists.queue->first->decisions, plan.lists.scope))
                items.push_back({decision.iid, decision.project, decision.title, decision.author, decision.reason, ""});
            return items;
        };
        menu_->setSectionWidget(PopoverSection::humanReview, new DemoRows(*model_, "Čeká na člověka", human));
        menu_->setSectionWidget(PopoverSection::runs, new DemoRows(*model_, "Běhy", runs));
        menu_->setSectionWidget(PopoverSection::queue, new DemoRows(*model_, "Fronta", queue));
        // A plugged section has no rows until its apply() is called, so the redraw comes last.
        redraw();
    }

    // Lets the coalesced redraw run.
    void redraw() {
        spin(20);
        menu_->refreshNow();
    }

    // Replaces the model's state directly, without a bot run. It does not redraw: call redraw() or
    // picture() afterwards.
    void setStateJSON(const std::string& json) { access_->setState(BotState::parse(json)); }

    // Renders the popover in both appearances and saves both pictures.
    void picture(const std::string& name) {
        redraw();
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            // The popover is as tall as its content: its size hint.
            const QImage image = render(*menu_, appearance, QSize(420, menu_->sizeHint().height()));
            // The menu shows either its main frame or the update frame. isVisibleTo() answers
            // relative to the menu, so the choice is right even when the menu itself is not on
            // screen.
            const PopoverFrame* frame = menu_->frame()->isVisibleTo(menu_.get()) ? menu_->frame() : menu_->updateFrame();
            // QRect's bottom is inclusive: a frame from 0 that fills a 500 pixel image ends at
            // 499. A mismatch means the size hint and the laid out content disagree, and the
            // message prints both heights.
            EXPECT_EQ(frame->geometry().bottom(), image.height() - 1)
                << "hint " << menu_->sizeHint().height() << " for width " << menu_->heightForWidth(420);
            const QString saved = savePicture(
                image, QString::fromStdString("popover_" + name + (appearance == Appearance::dark ? "_dark" : "_light")));
            EXPECT_FALSE(image.isNull()) << saved.toStdString();
            EXPECT_EQ(image.width(), 420);
        }
    }

    // Made with the fixture and shared with the model's services, so a test can read the recorded
    // calls after the model has acted.
    std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
    std::vector<std::string> detailWindows_;
    RecordingHost host_;
    std::unique_ptr<AppModelTestAccess> access_;
    // Declared last and so destroyed first, while the host and the inherited model it was built on
    // still exist.
    std::unique_ptr<MenuView> menu_;
};

} // namespace tessaline::testing
