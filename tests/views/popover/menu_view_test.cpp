// The whole popover over a model fed by the stand-in bot: pictures of its
// screens in both appearances, and the redraw keeping widgets, focus and
// typed text.
#include "popover_fixture.h"

#include "views/popover/list_sections.h"
#include "views/popover/queue_sections.h"

#include "model/popover/stored_run_filter.h"
#include "views/kit/fields.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/theme_button.h"
#include "views/popover/footer_section.h"
#include "views/popover/popover_frame.h"
#include "views/popover/top_sections.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>

namespace tessaline::testing {
namespace {

std::string sectionNames(const std::vector<PopoverSection>& sections) {
    std::string out;
    for (auto section : sections) out += (out.empty() ? "" : ",") + std::string(sectionName(section));
    return out;
}

QString stripped(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

TEST_F(PopoverTest, OverviewRunsAndQueuePictures) {
    build();
    plugDemoSections();
    EXPECT_EQ(sectionNames(menu_->shownSections()),
              "header,search,problems,tabBar,jobs,humanReview,watch,usage,review");
    EXPECT_EQ(menu_->header()->dayLine()->text(), "Dnes 2 review");
    ASSERT_TRUE(menu_->plan().counts.queue.has_value());
    EXPECT_EQ(menu_->plan().counts.runs, 2);
    picture("overview");

    menu_->selectTab(PopoverTab::runs);
    redraw();
    EXPECT_EQ(sectionNames(menu_->shownSections()), "header,search,problems,tabBar,runs");
    auto* runs = static_cast<DemoRows*>(menu_->sectionWidget(PopoverSection::runs));
    EXPECT_EQ(runs->rows().size(), 2u);
    picture("runs");

    menu_->selectTab(PopoverTab::queue);
    redraw();
    EXPECT_EQ(sectionNames(menu_->shownSections()), "header,search,problems,tabBar,queue,rereview,review");
    picture("queue");
    // The selected tab is kept in the user defaults for the next start.
    EXPECT_EQ(defaults_->value("popoverTab").toString(), "queue");
    MenuView again(*model_, host_);
    EXPECT_EQ(again.tab(), PopoverTab::queue);
}

TEST_F(PopoverTest, SearchWithHitsElsewhere) {
    build();
    plugDemoSections();
    // The overview holds !102 (waiting for a human); the runs of !101 and !102
    // are on the runs tab: "SSO" finds !101 only there and in the queue.
    menu_->setSearchText(QStringLiteral("SSO"));
    redraw();
    const auto& plan = menu_->plan();
    ASSERT_TRUE(plan.searchNote.has_value());
    EXPECT_EQ(stripped(menu_->searchNote()->caption()->text()), "Tady hledání nic nenašlo, jinde ano:");
    const auto buttons = menu_->searchNote()->buttons();
    ASSERT_GE(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), "Běhy 1");
    EXPECT_EQ(sectionNames(menu_->shownSections()),
              "header,search,problems,tabBar,searchEmptyNote,jobs,humanReview,review");
    picture("search_elsewhere");
    // The button switches tabs and keeps the search.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    redraw();
    EXPECT_EQ(menu_->tab(), PopoverTab::runs);
    EXPECT_EQ(menu_->searchField()->text(), "SSO");
    EXPECT_FALSE(menu_->plan().searchNote.has_value());

    menu_->setSearchText(QStringLiteral("nic-takoveho"));
    redraw();
    EXPECT_EQ(stripped(menu_->searchNote()->caption()->text()), "Hledání nic nenašlo.");
    EXPECT_TRUE(menu_->searchNote()->buttons().empty());
    // Clearing the search brings the watched projects and usage back.
    menu_->selectTab(PopoverTab::overview);
    menu_->setSearchText({});
    redraw();
    EXPECT_EQ(sectionNames(menu_->shownSections()),
              "header,search,problems,tabBar,jobs,humanReview,watch,usage,review");
}

TEST_F(PopoverTest, UpdateRequiredScreen) {
    build();
    setStateJSON(R"({"updateRequired":{"minimumVersion":"99.0","message":"Nová verze bota čte jiný formát fronty."}})");
    picture("update_required");
    EXPECT_EQ(sectionNames(menu_->shownSections()), "updateRequired");
    EXPECT_TRUE(menu_->updateFrame()->isVisibleTo(menu_.get()));
    EXPECT_FALSE(menu_->frame()->isVisibleTo(menu_.get()));
    EXPECT_EQ(menu_->updateSection()->title()->text(), "Je potřeba aktualizovat");
    EXPECT_TRUE(stripped(menu_->updateSection()->text()->text())
                    .startsWith("Bot nespustí žádné nové review, dokud nemá verzi 99.0 nebo novější."));
    EXPECT_FALSE(menu_->updateSection()->reviewsNote()->isVisibleTo(menu_.get()));
    // When it clears, the last tab comes back.
    setStateJSON("{}");
    redraw();
    EXPECT_FALSE(menu_->updateFrame()->isVisibleTo(menu_.get()));
    EXPECT_TRUE(menu_->frame()->isVisibleTo(menu_.get()));
}

// Outside versions in the update-required screen are drawn isolated and read
// plain.
TEST_F(PopoverTest, TheUpdateRequiredScreenReadsPlainText) {
    build();
    setStateJSON(R"({"updateRequired":{"minimumVersion":"9\u202E9.0\u2066","message":"Nová verze."}})");
    redraw();
    ASSERT_TRUE(menu_->updateFrame()->isVisibleTo(menu_.get()));
    EXPECT_TRUE(menu_->updateSection()->text()->text().contains(QChar(0x2068)));
    const QStringList marked = namesNotPlain(menu_.get());
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral("\n")).toStdString();
}

TEST_F(PopoverTest, PendingStopAndPause) {
    build();
    setStateJSON(R"({"inProgress":{"101":{"iid":101,"title":"Oprava přihlášení přes SSO","author":"jana.novakova",
                     "trigger":"tick","stage":"pass1","startedAt":"2026-01-01T10:00:00Z"}},
                     "pausedUntil":"2099-01-01T08:00:00Z"})");
    access_->setPendingStop(AppModel::PendingStop::quit);
    picture("pending_stop");
    EXPECT_EQ(sectionNames(menu_->shownSections()),
              "header,pendingStop,search,problems,tabBar,jobs,humanReview,watch,usage,pause,review");
    EXPECT_EQ(menu_->pendingStopSection()->stopButton()->text(), "Zastavit a ukončit");
    EXPECT_EQ(menu_->pendingStopSection()->keepButton()->text(), "Neukončovat");
    EXPECT_EQ(menu_->pauseSection()->tile()->button()->text(), "Pokračovat");
    // The menu offers resuming while paused.
    QMenu* menu = menu_->footer()->moreActions()->rebuild();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_TRUE(menu->actions().first()->text().startsWith("Pokračovat (pauza do "));
}

// A link in the pause tile's text opens through the model, as every link of
// the application does (only http, https and mailto).
TEST_F(PopoverTest, ThePauseTilesLinksOpenThroughTheModel) {
    build();
    setStateJSON(R"({"pausedUntil":"2099-01-01T08:00:00Z"})");
    redraw();
    InlineMarkdownText* text = menu_->pauseSection()->tile()->text();
    emit text->anchorClicked(QUrl(QStringLiteral("https://example.com/pauza")));
    emit text->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(waitUntil([&] { return !workspace_->calls.empty(); }));
    spin(5);
    EXPECT_EQ(workspace_->calls, std::vector<std::string>{"open https://example.com/pauza"});
}

TEST_F(PopoverTest, StoppedBotShowsTheStartTile) {
    build();
    setStateJSON(R"({"stoppedAt":"2026-01-01T10:00:00Z","pausedUntil":"2099-01-01T08:00:00Z"})");
    redraw();
    ASSERT_TRUE(menu_->plan().pause.has_value());
    EXPECT_EQ(menu_->pauseSection()->tile()->button()->text(), "Spustit");
    picture("stopped");
    // Not paused: the menu offers the pause submenu.
    setStateJSON("{}");
    redraw();
    QMenu* menu = menu_->footer()->moreActions()->rebuild();
    const auto actions = menu->actions();
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Pozastavit");
    ASSERT_TRUE(actions[0]->menu());
    QStringList pauses;
    for (auto* action : actions[0]->menu()->actions()) pauses << action->text();
    EXPECT_EQ(pauses, (QStringList{"Na 1 hodinu", "Na 4 hodiny", "Do zítřka 8:00"}));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Otevřít archiv");
    EXPECT_EQ(actions[3]->text(), "Kontrola prostředí…");
    actions[3]->trigger();
    EXPECT_EQ(host_.shown, (std::vector<std::string>{"onboarding"}));
    auto* settings = menu_->footer()->findChild<SettingsButton*>();
    ASSERT_TRUE(settings);
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(host_.shown, (std::vector<std::string>{"onboarding", "settings"}));
}

TEST_F(PopoverTest, RedrawKeepsWidgetsFocusAndTypedText) {
    build();
    plugDemoSections();
    menu_->show();
    QApplication::setActiveWindow(menu_.get());
    menu_->searchField()->editor()->setFocus();
    QTest::keyClicks(menu_->searchField()->editor(), "Oprava");
    redraw();
    auto* human = static_cast<DemoRows*>(menu_->sectionWidget(PopoverSection::humanReview));
    auto* header = menu_->header();
    const int before = menu_->redraws();
    // Many changes of the model in one turn make one redraw.
    for (int i = 0; i < 5; ++i) emit model_->changed();
    spin(30);
    EXPECT_EQ(menu_->redraws(), before + 1);
    model_->reload();
    redraw();
    EXPECT_EQ(menu_->header(), header);
    EXPECT_EQ(menu_->searchField()->text(), "Oprava");
    EXPECT_TRUE(menu_->searchField()->editor()->hasFocus());
    EXPECT_EQ(static_cast<DemoRows*>(menu_->sectionWidget(PopoverSection::humanReview)), human);
    // The popover losing activation empties the search.
    QApplication::setActiveWindow(nullptr);
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(menu_.get(), &change);
    spin(20);
    EXPECT_EQ(menu_->searchField()->text(), "");
}

TEST_F(PopoverTest, BodyIsCappedByTheScreen) {
    build();
    auto* frame = menu_->frame();
    menu_->setScreenHeight(400);
    const double footer = frame->footerHeight();
    EXPECT_DOUBLE_EQ(frame->bodyMaxHeight(), std::max(160.0, 400 - footer - 16));
    EXPECT_DOUBLE_EQ(frame->body()->maxHeight(), frame->bodyMaxHeight());
    menu_->setScreenHeight(150);
    EXPECT_DOUBLE_EQ(frame->body()->maxHeight(), 160);
    // A long notice grows the footer and shrinks the body's cap by as much.
    menu_->setScreenHeight(800);
    menu_->show();
    redraw();
    const double shortFooter = frame->footerHeight();
    frame->footer()->setNotice(std::string(400, 'x') + " konec");
    menu_->adjustSize();
    spin(20);
    EXPECT_GT(frame->footerHeight(), shortFooter);
    // (Shown, the view plans for its screen's room: 800 less its window's frame.)
    EXPECT_DOUBLE_EQ(menu_->screenHeight(), 800 - (menu_->frameGeometry().height() - menu_->height()));
    EXPECT_DOUBLE_EQ(frame->body()->maxHeight(), menu_->screenHeight() - frame->footerHeight() - 16);
}

TEST_F(PopoverTest, HeaderFollowsTheModel) {
    build();
    access_->setAgentLoaded(std::nullopt);
    redraw();
    EXPECT_FALSE(menu_->header()->botSwitch()->isEnabled());
    access_->setAgentLoaded(true);
    redraw();
    EXPECT_TRUE(menu_->header()->botSwitch()->isEnabled());
    EXPECT_TRUE(menu_->header()->botSwitch()->isOn());
    EXPECT_EQ(menu_->header()->botSwitch()->accessibleName(), "Zapnuto");
    EXPECT_FALSE(menu_->header()->weekLine()->isVisibleTo(menu_.get()));
    access_->setState(std::nullopt);
    redraw();
    EXPECT_FALSE(menu_->header()->dayLine()->isVisibleTo(menu_.get()));
}

// A switch under way leaves the bot switch usable: the keyboard focus stays
// on it, and Space works it again, rather than the focus jumping on.
TEST_F(PopoverTest, TheBotSwitchKeepsTheFocusWhileItSwitches) {
    build();
    access_->setAgentLoaded(true);
    redraw();
    menu_->show();
    QApplication::setActiveWindow(menu_.get());
    auto* botSwitch = menu_->header()->botSwitch();
    botSwitch->setFocus();
    ASSERT_TRUE(botSwitch->hasFocus());
    access_->beginAgentChange();
    redraw();
    EXPECT_TRUE(botSwitch->isEnabled());
    EXPECT_TRUE(botSwitch->hasFocus());
    QTest::keyClick(botSwitch, Qt::Key_Space);
    spin(100);
    redraw();
    EXPECT_TRUE(botSwitch->hasFocus());
    EXPECT_FALSE(botSwitch->isOn()) << "Space switched it off";
    access_->endAgentChange();
    redraw();
    EXPECT_TRUE(botSwitch->hasFocus());
}

// Files of the bot that could not be read twice in a row are told in red
// under the header, one line each, and go once they read; the queue's own
// failure shows where a broken queue does.
TEST_F(PopoverTest, FilesThatCannotBeReadAreToldInTheHeader) {
    build();
    plugListSections(*menu_, *model_);
    const std::string before = menu_->header()->statusLine()->text().toStdString();
    readFaults_->fail(statePath("runs.jsonl"), EACCES);
    readFaults_->fail(statePath("state.json"), EIO);
    readFaults_->fail(statePath("queue.json"), EACCES);
    testing::replaceFile(statePath("queue.json"), "{}");
    watches_->deliver({statePath("runs.jsonl")});
    ASSERT_TRUE(waitUntil([&] { return model_->readErrors().size() == 2; }, 10)) << ::testing::PrintToString(model_->readErrors());
    redraw();
    auto* lines = menu_->header()->readErrors();
    ASSERT_TRUE(lines->isVisibleTo(menu_.get()));
    const std::string eio = "chyba vstupu a výstupu";
    const std::string eacces = "chybí oprávnění ke čtení";
    const auto& blocks = menu_->header()->readErrorLines();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(stripped(blocks[0]->text()).toStdString(), "state.json nejde přečíst: " + eio);
    EXPECT_EQ(stripped(blocks[1]->text()).toStdString(), "runs.jsonl nejde přečíst: " + eacces);
    EXPECT_EQ(blocks[0]->toolTip().isEmpty(), false);
    // Each heard as what it shows, plain.
    for (TextBlock* block : blocks) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(block);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->text(QAccessible::Name), stripped(block->text()));
    }
    EXPECT_EQ(menu_->header()->statusLine()->text().toStdString(), before) << "the state read before stays";
    EXPECT_EQ(menu_->header()->dayLine()->text(), "Dnes 2 review");
    picture("unreadable_files");
    menu_->selectTab(PopoverTab::queue);
    redraw();
    ASSERT_TRUE(model_->tickQueue().has_value()) << "the last queue stays";
    EXPECT_EQ(model_->tickQueueError(), "queue.json nejde přečíst: " + eacces);
    auto* queue = dynamic_cast<QueueSection*>(menu_->sectionWidget(PopoverSection::queue));
    ASSERT_TRUE(queue);
    EXPECT_EQ(stripped(queue->errorText()->text()).toStdString(), "queue.json nejde přečíst: " + eacces);
    picture("unreadable_queue");

    readFaults_->clear();
    ASSERT_TRUE(waitUntil([&] { return model_->readErrors().empty(); }, 10));
    redraw();
    EXPECT_FALSE(lines->isVisibleTo(menu_.get()));
}

// The shown lines of the header's red block, top to bottom.
QStringList redLines(const HeaderSection& header) {
    QStringList lines;
    for (const TextBlock* block : header.readErrorLines()) lines += block->visibleLines(block->width());
    return lines;
}

// How many of the shown lines each text takes, found by where each begins.
std::vector<int> linesTaken(const QStringList& lines, const std::vector<std::string>& texts) {
    std::vector<int> starts;
    for (const std::string& text : texts) {
        const QString start = stripped(QString::fromStdString(text)).left(12);
        int at = -1;
        for (int line = starts.empty() ? 0 : starts.back() + 1; line < lines.size() && at < 0; ++line)
            if (stripped(lines[line]).startsWith(start)) at = line;
        if (at < 0) return {}; // a text not shown at all
        starts.push_back(at);
    }
    std::vector<int> taken;
    for (std::size_t i = 0; i < starts.size(); ++i)
        taken.push_back((i + 1 < starts.size() ? starts[i + 1] : int(lines.size())) - starts[i]);
    return taken;
}

// What a file's red lines show, joined as they read.
QString shownWhole(const QStringList& lines) {
    return stripped(lines.join(u' ')).simplified();
}

// A file that cannot be read keeps to three red lines however long its name
// (the log's path comes from the agent's plist), and what is wrong with it
// stays in view: the name is shortened in its middle. The files after it are
// still told whole, in the popover and in a header as narrow as it gets,
// drawn at a high pixel ratio as well.
TEST_F(PopoverTest, EachUnreadableFileKeepsToThreeLines) {
    std::string name = "tessaline-agent";
    while (name.size() < 230) name += "-velmi-dlouhy-nazev-logu";
    const std::string log = home() + "/" + name + ".err";
    writeAgentPlist(log);
    build();
    ASSERT_EQ(model_->environment().logFile, log);
    readFaults_->fail(log, EIO);
    readFaults_->fail(statePath("state.json"), EACCES);
    readFaults_->fail(statePath("usage.jsonl"), ESTALE);
    watches_->deliver({statePath("state.json")});
    ASSERT_TRUE(waitUntil([&] { return model_->readErrors().size() == 3; }, 10))
        << ::testing::PrintToString(model_->readErrors());
    const std::vector<std::string> texts = model_->readErrors();
    ASSERT_EQ(stripped(QString::fromStdString(texts[2])).left(15), QString::fromStdString(name.substr(0, 15)));
    // The name's start and its end, shortened between them.
    const std::string reason = " nejde přečíst: chyba vstupu a výstupu";
    EXPECT_EQ(stripped(QString::fromStdString(texts[2])).toStdString(),
              name.substr(0, 20) + "…" + (name + ".err").substr(name.size() + 4 - 19) + reason);
    picture("unreadable_long_name");
    QStringList lines = redLines(*menu_->header());
    std::vector<int> taken = linesTaken(lines, texts);
    ASSERT_EQ(taken.size(), 3u) << lines.join('\n').toStdString();
    EXPECT_LE(taken[2], 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(shownWhole(lines.mid(taken[0] + taken[1])).endsWith(QString::fromStdString(reason).simplified()))
        << lines.join('\n').toStdString();

    HeaderSection narrow(*model_);
    narrow.apply(menu_->header()->plan());
    for (const int width : {300, 220}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            narrow.resize(width, narrow.heightForWidth(width));
            narrow.layout()->activate();
            const double ratio = 1.5;
            QImage image(narrow.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            AppearanceMonitor::instance().force(appearance);
            image.fill(Theme::panel().resolve(appearance));
            narrow.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            AppearanceMonitor::instance().force(Appearance::light);
            savePicture(image, QStringLiteral("header_unreadable_%1_%2")
                                   .arg(width)
                                   .arg(appearance == Appearance::dark ? u"dark" : u"light"));
        }
        lines = redLines(narrow);
        taken = linesTaken(lines, texts);
        ASSERT_EQ(taken.size(), 3u) << width << "\n" << lines.join('\n').toStdString();
        for (const int count : taken) EXPECT_LE(count, 3) << width << "\n" << lines.join('\n').toStdString();
        // What is wrong is read to its end, nothing of it elided.
        const QStringList last = lines.mid(taken[0] + taken[1]);
        EXPECT_TRUE(shownWhole(last).endsWith(QString::fromStdString(reason).simplified()))
            << width << "\n" << lines.join('\n').toStdString();
    }
}

} // namespace
} // namespace tessaline::testing
