/*
 * Builds one settings page as a column of cards and keeps its widgets in step with the draft the
 * tab owns. User input goes from a field's or button's signal into the draft, and the draft's
 * changed signal runs sync(), which writes the draft's state back into the widgets. Showing the
 * tab loads the draft and refreshes the notification state, so the constructor ends with just a
 * first sync() over the finished widgets. An error from opening the notification settings is kept
 * in the tab and not in the draft, so that click handler calls sync() itself.
 */
#include "views/settings/application_tab.h"

#include "core/bot_defaults.h"
#include "model/updater.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/fields.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme_button.h"
#include "views/settings/page_controls.h"
#include "views/updater/update_controls.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// A small turning arc while a test notification is under way.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(14, 14);
        setAccessibleName(QStringLiteral("Probíhá"));
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees make a full turn, which takes 960 ms at the 80 ms
            // interval. The modulo takes 330 + 30 back to 0, so the angle stays within 0 to 330.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only between a show and a hide, so setVisible() is all sync() needs to start
    // or stop the animation, and a hidden spinner causes no wakeups.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, so a change of appearance shows with the next step
        // of the arc.
        QPen pen(Theme::ink2().resolve(currentAppearance()), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // drawArc() counts in sixteenths of a degree and turns counter-clockwise for positive
        // values, so the negated start makes the arc run clockwise. At angle 30 the start is -480
        // and the span 4320, three quarters of a circle. The inset of 2 leaves room for the pen,
        // which is 2 wide and drawn half outside the path.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// A title over a row of fields, as one card row.
CardRow* fieldRow(const QString& title, const std::vector<QWidget*>& fields) {
    // Row, heading and lines are created without a parent; Qt hands them to the owning widget once
    // their layouts are attached, so the caller must put the returned row into a layout.
    auto* row = new CardRow;
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* heading = new TextBlock(title);
    heading->setTextFont(kitFont(13));
    heading->setInk(Theme::ink());
    column->addWidget(heading);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    // A FieldFrame gets stretch 1 and takes the spare width of the line. For any other widget the
    // cast gives null and the stretch is 0.
    for (QWidget* field : fields) line->addWidget(field, qobject_cast<FieldFrame*>(field) ? 1 : 0, Qt::AlignVCenter);
    column->addLayout(line);
    row->contentLayout()->addLayout(column, 1);
    return row;
}

// The title and placeholder stay empty because fieldRow() draws the title above the field. The
// name is therefore set by hand, on the wrapper and on the inner editor, so that it is found on
// whichever of the two has the focus.
ThemeTextField* pathField(const QString& name) {
    auto* field = new ThemeTextField(QString(), QString(), false, true, false);
    setAccessibleNameOf(field, name);
    setAccessibleNameOf(field->editor(), name);
    field->editor()->setPlaceholderText(QString());
    return field;
}

// The comparison protects the cursor. A keystroke goes into the draft, and the resulting sync()
// comes back here with the same text; setting it again would move the cursor to the end while the
// user types in the middle of a path.
void showText(ThemeTextField* field, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (field->text() != value) field->setText(value);
}

// Keeps the visible title and the accessible name equal by changing them together; an unchanged
// title leaves both alone.
void setRowTitle(LabeledCardRow* row, const QString& title) {
    if (row->labeledRow()->titleBlock()->text() == title) return;
    row->labeledRow()->titleBlock()->setText(title);
    setAccessibleNameOf(row->labeledRow()->titleBlock(), title);
}

} // namespace

// The widgets are all created before the closing sync(), which dereferences them without null
// checks. A card added here whose content depends on the draft also needs its line in sync().
ApplicationTab::ApplicationTab(AppSettingsHost& host, Updater* updater, QWidget* parent)
    : QWidget(parent), draft_(host) {
    page_ = new CardsPage(true, nullptr, nullptr, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);
    QVBoxLayout* cards = page_->cardsLayout();

    // Bot
    const QString repoTitle = QStringLiteral("Vlastní checkout tessaline (pro vývoj)");
    const QString nodeTitle = QStringLiteral("Vlastní node (≥ ") + QString::number(BotDefaults::minimumNodeMajor) +
                              QStringLiteral(")");
    auto* bot = new SettingsCard(QStringLiteral("Bot"), QStringLiteral("gearshape"));
    repo_ = pathField(repoTitle);
    auto* chooseButton = new ThemeButton(QStringLiteral("Vybrat…"), ThemeButton::Kind::secondary);
    chooseButton->setAccessibleName(QStringLiteral("Vybrat…"));
    connect(chooseButton, &QAbstractButton::clicked, this, &ApplicationTab::choose);
    bot->contentLayout()->addWidget(fieldRow(repoTitle, {repo_, chooseButton}));
    node_ = pathField(nodeTitle);
    bot->contentLayout()->addWidget(fieldRow(nodeTitle, {node_}));
    auto* botHints = new Hints(Hints::Placement::attached);
    // The hint starts with no pieces; sync() supplies them together with the same pair {1, 3}, so
    // a change of the pair has to be made in both places.
    paths_ = new PathsHint({}, {1, 3});
    botHints->addHint(paths_);
    addHints(bot->contentLayout(), botHints);
    bot->contentLayout()->addSpacing(6); // room for the descenders of the wrapped hint
    cards->addWidget(bot);

    // launchd
    const QString labelTitle = QStringLiteral("Label agenta");
    auto* agent = new SettingsCard(QStringLiteral("launchd"), QStringLiteral("gearshape"));
    label_ = pathField(labelTitle);
    agent->contentLayout()->addWidget(fieldRow(labelTitle, {label_}));
    plist_ = new PathText(QString());
    agent->contentLayout()->addWidget(plist_);
    addHints(agent->contentLayout(),
             new Hints(QStringLiteral("Prázdný label = první nainstalovaný `*.tessaline.plist`, jinak "
                                      "`cz.<uživatel>.tessaline`."),
                       Theme::ink3(), Hints::Placement::attached));
    agent->contentLayout()->addSpacing(6);
    cards->addWidget(agent);

    // textEdited fires for the user's input and not for setText(), so the text sync() writes into
    // a field does not travel back into the draft as another edit.
    connect(repo_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setRepoPath(text.toStdString()); });
    connect(node_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setNodePath(text.toStdString()); });
    connect(label_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setLabel(text.toStdString()); });

    // Použít
    auto* applyRow = new QHBoxLayout;
    applyRow->setSpacing(12);
    applyRow->addWidget(pageHints(QStringLiteral("Použít uloží vlastní checkout, vlastní node i label agenta z karet "
                                                 "Bot a launchd.")),
                        1);
    apply_ = new ThemeButton(QStringLiteral("Použít"), ThemeButton::Kind::primary);
    apply_->setAccessibleName(QStringLiteral("Použít"));
    applyRow->addWidget(apply_, 0, Qt::AlignVCenter);
    connect(apply_, &QAbstractButton::clicked, this, [this] { draft_.apply(); });
    cards->addLayout(applyRow);

    // Aplikace
    auto* application = new SettingsCard(QStringLiteral("Aplikace"), QStringLiteral("TessalineTemplate"));
    auto* updateControls = new QWidget;
    auto* updateRow = new QHBoxLayout(updateControls);
    updateRow->setContentsMargins(0, 0, 0, 0);
    updateRow->setSpacing(12);
    // The link and the help text come from static functions, so this button exists even without an
    // updater.
    copyLink_ = new CopyDownloadLinkButton(Updater::downloadLink(), Updater::controlHelp(), updateControls);
    updateRow->addWidget(copyLink_);
    // Without an updater no check button is made and checkForUpdates_ stays null, which callers of
    // checkForUpdatesButton() have to expect.
    if (updater) {
        checkForUpdates_ = new CheckForUpdatesButton(*updater, ThemeButton::Kind::secondary, true, updateControls);
        updateRow->addWidget(checkForUpdates_);
    }
    version_ = new LabeledCardRow(QString::fromStdString(draft_.versionTitle()), false, updateControls);
    application->contentLayout()->addWidget(version_);
    addHints(application->contentLayout(),
             new Hints(QStringLiteral("Aktualizace se kontrolují každou hodinu; nová verze se nainstaluje, až žádné "
                                      "review neběží. Když tým vyžaduje novější verzi, bot nespustí žádné nové review "
                                      "a popover nabídne tlačítko Aktualizovat. Odkaz ke stažení vede na nejnovější "
                                      "vydání."),
                       Theme::ink3(), Hints::Placement::attached));
    application->contentLayout()->addSpacing(6);
    cards->addWidget(application);

    // Notifikace
    auto* notifications = new SettingsCard(QStringLiteral("Notifikace"), QStringLiteral("bell"));
    auto* controls = new QWidget;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(12);
    spinner_ = new Spinner(controls);
    // Hidden explicitly, because a child that was not hidden by hand would appear, and start its
    // timer, together with its parent.
    spinner_->hide();
    test_ = new ThemeButton(QStringLiteral("Test notifikace"), ThemeButton::Kind::secondary, true);
    test_->setAccessibleName(QStringLiteral("Test notifikace"));
    settings_ = new ThemeButton(QStringLiteral("Nastavení oznámení…"), ThemeButton::Kind::secondary, true);
    settings_->setAccessibleName(QStringLiteral("Nastavení oznámení…"));
    controlRow->addWidget(spinner_);
    controlRow->addWidget(test_);
    controlRow->addWidget(settings_);
    notifications_ = new LabeledCardRow(QString::fromStdString(draft_.notificationsTitle()), false, controls);
    notifications->contentLayout()->addWidget(notifications_);
    auto* hints = new Hints(Hints::Placement::attached);
    // The changing messages have a container of their own, so sync() can empty, refill or hide it
    // without touching the fixed hint added below it.
    results_ = new QWidget(hints);
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(5);
    results_->hide();
    hints->addHint(results_);
    hints->addHint(new Hint(QStringLiteral("Bot hlásí doběhnuté review, pauzu kvůli limitu a potřebu aktualizace. "
                                           "Posílá je pod jménem Tessaline; dokud to aplikace nesmí, jdou přes Script "
                                           "Editor. Test pošle notifikaci stejnou cestou jako bot po review."),
                            Theme::ink3()));
    addHints(notifications->contentLayout(), hints);
    notifications->contentLayout()->addSpacing(6);
    cards->addWidget(notifications);
    connect(test_, &QAbstractButton::clicked, this, [this] { draft_.testNotification(); });
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        // The returned value replaces the previous one, so an attempt that reports no error also
        // clears an older message. The draft does not hold this value, hence the direct sync().
        settingsError_ = draft_.openNotificationSettings();
        sync();
    });

    connect(&draft_, &AppSettingsDraft::changed, this, &ApplicationTab::sync);
    // The user may have changed the permission in the system settings and come back, so the state
    // is refreshed when the application becomes active. A hidden tab is skipped, since showEvent()
    // refreshes it when it is next shown.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) draft_.refreshNotifications();
    });
    sync();
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They are passed over, so the draft is loaded when the application itself shows the tab
// and not at each restore.
void ApplicationTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    draft_.load();
    draft_.refreshNotifications();
}

// The dialog blocks until it is closed and gives an empty string when cancelled, in which case the
// draft keeps its path. A chosen folder goes into the draft and not into the field, which receives
// it through changed and sync().
void ApplicationTab::choose() {
    const QString start = QString::fromStdString(draft_.repoPath());
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Vybrat…"), start);
    if (folder.isEmpty()) return;
    draft_.setRepoPath(folder.toStdString());
}

// Takes everything from the draft and settingsError_ and can run any number of times. It runs on
// each change of the draft, keystrokes included, so the costlier updates are guarded by
// comparisons.
void ApplicationTab::sync() {
    showText(repo_, draft_.repoPath());
    showText(node_, draft_.nodePath());
    showText(label_, draft_.label());
    std::vector<QString> pieces;
    for (const auto& piece : draft_.pathsHintPieces()) pieces.push_back(QString::fromStdString(piece));
    paths_->setPieces(pieces, {1, 3});
    const QString plist = QString::fromStdString(draft_.plistText());
    // The help repeats the text, so both are replaced under one condition and cannot drift apart.
    if (plist_->text() != plist) {
        plist_->setText(plist);
        setPlainHelp(plist_, plist);
    }
    setRowTitle(version_, QString::fromStdString(draft_.versionTitle()));
    setRowTitle(notifications_, QString::fromStdString(draft_.notificationsTitle()));
    spinner_->setVisible(draft_.testingNotification());
    test_->setEnabled(!draft_.testingNotification());
    // A missing value means there are no settings to open: the button is disabled, and the reason
    // appears both as its help and as a hint under the row.
    const bool canOpen = draft_.notificationSettings().has_value();
    settings_->setEnabled(canOpen);
    setPlainHelp(settings_, canOpen ? QString() : QString::fromUtf8(AppSettingsDraft::noNotificationSettingsHelp));

    // The test's result, a failure to open the settings, and why they cannot open.
    std::optional<std::string> help = canOpen ? settingsError_ : std::optional<std::string>(
                                                                     AppSettingsDraft::noNotificationSettingsHelp);
    // The hints are rebuilt only when the test result or the message differs from what is
    // displayed; otherwise typing in a path field would delete and recreate them at each key. The
    // flag is false until the first pass and forces that one through.
    if (draft_.notificationTest() != shownTest_ || !shownSettingsErrorSet_ || help != shownSettingsError_) {
        shownTest_ = draft_.notificationTest();
        shownSettingsError_ = help;
        shownSettingsErrorSet_ = true;
        // takeAt() only detaches the item, so the widget and then its layout item are deleted
        // here. The loop ends when the layout is empty and takeAt() gives null.
        while (auto* item = resultsLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (shownTest_)
            resultsLayout_->addWidget(new ResultHint(QString::fromStdString(shownTest_->text), shownTest_->isError));
        if (help) {
            // With openable settings the text is a failure and is shown as an error; otherwise it
            // is the standing explanation and gets the quiet ink. It follows the test result, so
            // both can be visible at once.
            if (canOpen)
                resultsLayout_->addWidget(new ResultHint(QString::fromStdString(*help), true));
            else
                resultsLayout_->addWidget(new Hint(QString::fromStdString(*help), Theme::ink3()));
        }
        results_->setVisible(shownTest_ || help);
    }
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_application_tab.cpp"
