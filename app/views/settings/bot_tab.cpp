/*
 * Builds a page of cards for the bot's settings and keeps the controls equal to a SettingsDraft
 * shared with the save bar. A control's signal hands edit() a small function that changes the
 * settings, and the draft's changed signal then runs sync(), which writes the values back to the
 * controls. sync() also runs when the model's report changes, because the report helps decide
 * whether the Codex caps are visible. The login switch bypasses the draft: it acts on the
 * LoginItemHost at once and is read back by syncLogin(). build() has to come first, since both
 * sync methods use the widgets it creates.
 */
#include "views/settings/bot_tab.h"

#include "core/forge.h"
#include "core/labels.h"
#include "model/app_model.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme_button.h"
#include "views/settings/page_controls.h"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace tessaline {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
QString whole(std::int64_t value) { return QString::number(value); }
// The steppers and value rows work in doubles while the settings hold whole numbers. llround()
// takes the nearest one, so 79.9999 becomes 80 where a plain cast would give 79; halves go away
// from zero, 2.5 to 3.
std::int64_t rounded(double value) { return std::llround(value); }

// A profile: its title, summary and the button that fills it in.
class ProfileTile : public QWidget {
public:
    ProfileTile(const QString& title, const QString& summary, const QString& buttonTitle, QWidget* parent)
        : QWidget(parent) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(3);
        auto* heading = new TextBlock(title, this);
        heading->setTextFont(kitFont(14.5, QFont::Bold, FontDesign::regular, -0.2));
        heading->setInk(Theme::ink());
        stack->addWidget(heading);
        auto* text = new Caption(summary, 11.5, Theme::ink2(), FontDesign::regular, this);
        stack->addWidget(text);
        stack->addSpacing(8);
        stack->addStretch(1);
        // Created without a parent; adding it to the tile's layout makes the tile its owner.
        button = new ThemeButton(buttonTitle, ThemeButton::Kind::secondary, true);
        setAccessibleNameOf(button, buttonTitle);
        stack->addWidget(button, 0, Qt::AlignLeft);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Public so that build() can connect to the click directly, which spares the tile a signal of
    // its own.
    ThemeButton* button = nullptr;

protected:
    // The colours are resolved at each paint, so the tile follows a change of appearance with its
    // next repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Appearance appearance = currentAppearance();
        paintSurface(painter, QRectF(rect()), Theme::background().resolve(appearance), Theme::line().resolve(appearance),
                     12, false, appearance);
    }
};

Hints* footerHint(const QString& text) { return new Hints(text, Theme::ink3(), Hints::Placement::footer); }

// Turns the description of a cap into a row, so title, range, step and unit come from BotSettings
// and not from this page. The formatter captures the unit by value because it is called long after
// this function has returned. A value of 79.6 is displayed as 80 followed by the unit.
OptionalValueRow* capRow(const BotSettings::Cap& cap) {
    const QString unit = QString::fromStdString(cap.unit);
    return new OptionalValueRow(QString::fromStdString(cap.title), double(cap.fallback()), double(cap.range.lowerBound),
                                double(cap.range.upperBound), double(cap.step),
                                [unit](double value) { return whole(rounded(value)) + unit; });
}

// An empty value means that no cap is set, and it stays empty in both conversions. The test is for
// presence and not for the number, so a cap of 0 remains 0 and does not turn into no cap.
std::optional<double> asDouble(const std::optional<std::int64_t>& value) {
    return value ? std::optional<double>(double(*value)) : std::nullopt;
}

std::optional<std::int64_t> asWhole(const std::optional<double>& value) {
    return value ? std::optional<std::int64_t>(rounded(*value)) : std::nullopt;
}

// Shows the text unless the user is typing in the field.
void showText(ThemeTextField* field, const std::string& text) {
    const QString value = QString::fromStdString(text);
    // The draft can change from elsewhere during typing, for instance through a profile button or
    // a new report. A focused field is then left as it is and takes over the draft's text at a
    // later sync() without the focus.
    if (field->text() == value || field->editor()->hasFocus()) return;
    field->setText(value);
}

} // namespace

// The model and the draft are held by reference and have to outlive the tab. The signals are
// connected after build(), so sync() does not run before its widgets exist.
BotTab::BotTab(AppModel& model, SettingsDraft& draft, LoginItemHost& login, QWidget* parent)
    : QWidget(parent), model_(model), draft_(draft), login_(login) {
    build();
    connect(&draft_, &SettingsDraft::changed, this, &BotTab::sync);
    connect(&model_, &AppModel::reportChanged, this, &BotTab::sync);
    sync();
    syncLogin();
}

// The login item can be changed outside the application, so the host is refreshed before
// syncLogin() reads it. This happens at each show event, including those from restoring a
// minimised window.
void BotTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    login_.refresh();
    syncLogin();
}

// Creates the controls and wires them, leaving their values to sync(). Switches are connected by
// clicked and text fields by textEdited, which report the user's action and not a value set by the
// program, so writing a value back does not start another edit.
void BotTab::build() {
    // The save bar has to exist before the page, which takes it as an argument.
    saveBar_ = new SaveBar(model_, draft_);
    page_ = CardsPage::filling(this, saveBar_);
    QVBoxLayout* cards = page_->cardsLayout();

    // Profil
    auto* profile = new SettingsCard(QStringLiteral("Profil"), QStringLiteral("sparkles"));
    profileTiles_ = new QWidget(profile);
    auto* tiles = new QHBoxLayout(profileTiles_);
    tiles->setContentsMargins(0, 0, 0, 12);
    tiles->setSpacing(8);
    for (SubscriptionProfile choice : {SubscriptionProfile::frugal, SubscriptionProfile::balanced,
                                       SubscriptionProfile::full}) {
        auto* tile = new ProfileTile(qtext(title(choice)), qtext(summary(choice)),
                                     QString::fromStdString(fillTitle(choice)), profileTiles_);
        tiles->addWidget(tile, 1, Qt::AlignTop);
        // The choice is captured by value, since the loop variable is gone by the time of the
        // click. The tile changes only the draft, and the other cards follow through changed.
        connect(tile->button, &QAbstractButton::clicked, this, [this, choice] { draft_.fill(choice); });
    }
    profile->contentLayout()->addWidget(profileTiles_);
    profile->contentLayout()->addWidget(
        new Hints(qtext(Labels::profilesHint), Theme::ink3(), Hints::Placement::beneath));
    cards->addWidget(profile);

    // Odesílání
    auto* posting = new SettingsCard(QStringLiteral("Odesílání"), QStringLiteral("tray"));
    // The second string of each pair is the value stored in the settings and matched by
    // setSelection(), so it cannot be reworded like the label beside it. The row starts without a
    // selection until sync() gives it one.
    mode_ = new PickerRow(QStringLiteral("Režim"),
                          {{QStringLiteral("shadow: komentář se jen archivuje"), QStringLiteral("shadow")},
                           {QStringLiteral("live: komentář a approve jdou do MR"), QStringLiteral("live")}},
                          QVariant(), false);
    connect(mode_, &PickerRow::selectionChanged, this, [this](const QVariant& value) {
        edit([mode = value.toString().toStdString()](BotSettings& s) { s.mode = mode; });
    });
    approve_ = new SwitchRow(QStringLiteral("Dávat approve při verdiktu APPROVE"));
    connect(approve_->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { edit([on](BotSettings& s) { s.approve = on; }); });
    posting->contentLayout()->addWidget(mode_);
    posting->contentLayout()->addWidget(approve_);
    cards->addWidget(posting);

    // Lidské review
    auto* human = new SettingsCard(QStringLiteral("Lidské review"), QStringLiteral("person.crop.circle"));
    humanReview_ = new SwitchRow(QStringLiteral("Hlídat MR, které chtějí i lidské review"));
    connect(humanReview_->toggle(), &QAbstractButton::clicked, this,
            [this](bool on) { edit([on](BotSettings& s) { s.humanReviewEnabled = on; }); });
    humanReviewGroup_ = new QWidget(human);
    auto* group = new QVBoxLayout(humanReviewGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    countFiles_ = new SwitchRow(QStringLiteral("Počítat i počet změněných souborů"));
    connect(countFiles_->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        // Switching on starts from the default limit, or from 30 when the defaults have none;
        // switching off clears the limit. An earlier number is not remembered: with 80 set, off
        // and on again gives the default.
        const std::int64_t fallback = BotSettings::defaults().humanReviewMaxFiles.value_or(30);
        edit([on, fallback](BotSettings& s) {
            s.humanReviewMaxFiles = on ? std::optional<std::int64_t>(fallback) : std::nullopt;
        });
    });
    // The number in this title, as in the other stepper titles below, lasts only until the first
    // sync() replaces it with the setting.
    maxFiles_ = new StepperRow(QStringLiteral("Víc než 30 souborů"), 5, 500, 5);
    connect(maxFiles_->stepper(), &Stepper::stepped, this,
            [this](double value) { edit([value](BotSettings& s) { s.humanReviewMaxFiles = rounded(value); }); });
    group->addWidget(countFiles_);
    group->addWidget(maxFiles_);
    human->contentLayout()->addWidget(humanReview_);
    human->contentLayout()->addWidget(humanReviewGroup_);
    addHints(human->contentLayout(),
             new Hints(QStringLiteral("Review navíc posoudí, jestli MR potřebuje i tvůj pohled (migrace, konfigurace "
                                      "kontejnerů, přidaná nebo odebraná služba, proměnné prostředí, ruční krok při "
                                      "nasazení). Takové MR bot okomentuje, ale approve nechá na tobě; v menu se "
                                      "ukážou v sekci „Chce i lidské review“ a ikona dostane oko. Kritéria jsou v "
                                      "profilu projektu (sekce `human-review`)."),
                       Theme::ink3(), Hints::Placement::attached));
    cards->addWidget(human);

    // Stropy
    auto* caps = new SettingsCard(QStringLiteral("Stropy"), QStringLiteral("exclamationmark.triangle"));
    // The raw value is passed as a bare pointer and read up to its null character, so the strings
    // behind rawValue() must be null-terminated, as literals are. They serve as the keys that the
    // handler below turns back into a ReviewScope.
    scope_ = new PickerRow(QStringLiteral("Recenzovat"),
                           {{qtext(title(ReviewScope::all)), QString::fromUtf8(rawValue(ReviewScope::all).data())},
                            {qtext(title(ReviewScope::reviewer)),
                             QString::fromUtf8(rawValue(ReviewScope::reviewer).data())}},
                           QVariant(), false,
                           footerHint(QStringLiteral("Jen kde jsem reviewer: bot přeskočí MR, u kterých nejsi "
                                                     "uvedený jako reviewer (ve frontě jako „nejsi reviewer“).")));
    connect(scope_, &PickerRow::selectionChanged, this, [this](const QVariant& value) {
        // A string that matches no scope gives an empty result, and the settings stay as they are.
        if (auto scope = fromRaw<ReviewScope>(value.toString().toStdString()))
            edit([scope](BotSettings& s) { s.scope = *scope; });
    });
    caps->contentLayout()->addWidget(scope_);
    struct CapBinding {
        // The address of the tab's member pointer, because the row does not exist yet when the
        // list is written; the loop creates it and stores it there.
        OptionalValueRow** row;
        const BotSettings::Cap& cap;
    };
    // The order of this list is the order of the rows in the card. A further cap needs an entry
    // here and a setValue() in sync().
    for (const CapBinding& binding : {CapBinding{&fiveHour_, BotSettings::fiveHourCap()},
                                      CapBinding{&sevenDay_, BotSettings::sevenDayCap()},
                                      CapBinding{&codexFiveHour_, BotSettings::codexFiveHourCap()},
                                      CapBinding{&codexSevenDay_, BotSettings::codexSevenDayCap()},
                                      CapBinding{&daily_, BotSettings::dailyCap()}}) {
        auto* row = capRow(binding.cap);
        // A pointer to the member of BotSettings that the cap controls, copied so that the handler
        // does not depend on the binding, which ends with the loop. Through it one handler serves
        // all five caps; an empty value from the row clears the cap.
        const auto field = binding.cap.keyPath;
        connect(row, &OptionalValueRow::edited, this, [this, field](std::optional<double> value) {
            edit([field, value](BotSettings& s) { s.*field = asWhole(value); });
        });
        *binding.row = row;
        caps->contentLayout()->addWidget(row);
    }
    // Built without capRow() because the budget is kept as a double and is stored unrounded,
    // unlike the whole-number caps above.
    weeklyBudget_ = new OptionalValueRow(
        QStringLiteral("Týdenní strop bota (USD ekv.)"), 40, 5, 1000, 5,
        [](double value) { return QString::fromStdString(Labels::number(value, {0, 2})) + QStringLiteral(" USD"); },
        QStringLiteral("Odhadovaná cena review za týden, po jejímž dosažení bot nezačne další. Vypnuto = bez stropu."));
    connect(weeklyBudget_, &OptionalValueRow::edited, this,
            [this](std::optional<double> value) { edit([value](BotSettings& s) { s.weeklyBudgetUsd = value; }); });
    caps->contentLayout()->addWidget(weeklyBudget_);
    concurrency_ = new StepperRow(QStringLiteral("Souběh review: 2"), 1, 8, 1, true);
    connect(concurrency_->stepper(), &Stepper::stepped, this,
            [this](double value) { edit([value](BotSettings& s) { s.concurrency = rounded(value); }); });
    maxPerTick_ = new StepperRow(QStringLiteral("Max. review spuštěných za tick: 3"), 1, 20, 1, true);
    connect(maxPerTick_->stepper(), &Stepper::stepped, this,
            [this](double value) { edit([value](BotSettings& s) { s.maxPerTick = rounded(value); }); });
    caps->contentLayout()->addWidget(concurrency_);
    caps->contentLayout()->addWidget(maxPerTick_);
    cards->addWidget(caps);

    // Kdy běžet
    auto* when = new SettingsCard(QStringLiteral("Kdy běžet"), QStringLiteral("clock"));
    activeHours_ = new SwitchRow(QStringLiteral("Jen v aktivních hodinách (místní čas)"));
    // Switching on fills in the office hours as a starting window, and switching off drops both
    // times. Hours typed earlier are therefore replaced when the switch is turned on again.
    connect(activeHours_->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        edit([on](BotSettings& s) {
            s.activeHours = on ? std::optional<BotSettings::ActiveHours>(BotSettings::officeHours()) : std::nullopt;
        });
    });
    auto* hours = new CardRow(when);
    // Kept so that sync() can hide the whole row, both fields and the captions, in one call.
    hoursRow_ = hours;
    hoursStart_ = new ThemeTextField(QStringLiteral("od (HH:MM)"));
    hoursEnd_ = new ThemeTextField(QStringLiteral("do (HH:MM)"));
    for (auto* field : {hoursStart_, hoursEnd_}) {
        field->setFixedWidth(90);
        setAccessibleNameOf(field->editor(), field->title());
    }
    // The text goes into the draft exactly as typed, half-finished values such as "08:" included.
    // The check inside the edit matters because the hours are optional: without it, an edit
    // arriving while they are off would write into an empty optional.
    connect(hoursStart_->editor(), &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([start = text.toStdString()](BotSettings& s) {
            if (s.activeHours) s.activeHours->start = start;
        });
    });
    connect(hoursEnd_->editor(), &QLineEdit::textEdited, this, [this](const QString& text) {
        edit([end = text.toStdString()](BotSettings& s) {
            if (s.activeHours) s.activeHours->end = end;
        });
    });
    hours->contentLayout()->addWidget(hoursStart_);
    hours->contentLayout()->addWidget(new Caption(QStringLiteral("až"), 13, Theme::ink2()));
    hours->contentLayout()->addWidget(hoursEnd_);
    auto* midnight = new Hint(QStringLiteral("okno může přejít přes půlnoc"), Theme::ink3());
    // Kept on one line, since the hint shares a horizontal row with the two fixed-width fields.
    midnight->setWrapping(false);
    hours->contentLayout()->addWidget(midnight);
    hours->contentLayout()->addStretch(1);
    when->contentLayout()->addWidget(activeHours_);
    when->contentLayout()->addWidget(hours);
    cards->addWidget(when);

    // Filtr MR
    auto* filter = new SettingsCard(QStringLiteral("Filtr MR"), QStringLiteral("magnifyingglass"));
    quietPeriod_ = new StepperRow(QStringLiteral("Klidová doba po posledním pushi: 15 min"), 0, 240, 5);
    connect(quietPeriod_->stepper(), &Stepper::stepped, this,
            [this](double value) { edit([value](BotSettings& s) { s.quietPeriodMin = rounded(value); }); });
    waitForPipeline_ = new SwitchRow(QStringLiteral("Čekat na doběhnutí pipeline"));
    skipDrafts_ = new SwitchRow(QStringLiteral("Přeskakovat drafty"));
    reviewOwnMrs_ = new SwitchRow(
        QStringLiteral("Recenzovat i moje MR"),
        QStringLiteral("Bot recenzuje i MR, jejichž autorem jsi ty, stejně jako MR kolegů (třeba když kód píšeš v "
                       "Claude a bot recenzuje na Codexu). Komentář přijde pod tvým jménem, approve bot nedá. "
                       "Vypnuté: tvoje MR zrecenzuje jen ručně přes „Zrecenzovat moje MR“."));
    autoRereview_ = new SwitchRow(
        QStringLiteral("Automatické re-review"),
        QStringLiteral("Po novém commitu do MR, které bot už zrecenzoval, ho bot zkontroluje znovu sám (po klidové "
                       "době a podle pipeline). Vypnuté: takové MR čeká ve Frontě v sekci „K re-review“ a znovu ho "
                       "zkontroluješ ručně. První review nového MR běží vždy."));
    // Pairs a switch with the boolean it controls. The switches already exist here, so a plain
    // pointer is enough, unlike in the list of caps.
    struct FlagBinding {
        SwitchRow* row;
        bool BotSettings::*field;
    };
    for (const FlagBinding& binding : {FlagBinding{waitForPipeline_, &BotSettings::waitForPipeline},
                                       FlagBinding{skipDrafts_, &BotSettings::skipDrafts},
                                       FlagBinding{reviewOwnMrs_, &BotSettings::reviewOwnMrs},
                                       FlagBinding{autoRereview_, &BotSettings::autoRereview}}) {
        // Copied out so that the handler captures the member pointer by value and stays valid
        // after the loop.
        const auto field = binding.field;
        connect(binding.row->toggle(), &QAbstractButton::clicked, this,
                [this, field](bool on) { edit([field, on](BotSettings& s) { s.*field = on; }); });
    }
    // The list type is spelled out because the rows have different classes, and a bare braced list
    // would give the loop no common type to deduce.
    for (QWidget* row : std::initializer_list<QWidget*>{quietPeriod_, waitForPipeline_, skipDrafts_, reviewOwnMrs_,
                                                        autoRereview_})
        filter->contentLayout()->addWidget(row);
    cards->addWidget(filter);

    // Tato aplikace
    auto* app = new SettingsCard(QStringLiteral("Tato aplikace"), QStringLiteral("power"));
    loginSwitch_ = new SwitchToggle(QStringLiteral("Spustit po přihlášení"));
    auto* footer = new Hints(Hints::Placement::footer);
    // An empty container above the fixed hint. syncLogin() fills it and shows it only while there
    // is an error, so the hint below stays untouched.
    loginError_ = new QWidget(footer);
    auto* errorLayout = new QVBoxLayout(loginError_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    loginError_->hide();
    footer->addHint(loginError_);
    footer->addHint(new Hint(QStringLiteral("Bot běží, jen když běží aplikace: Ukončit vypne i bota. Bez spuštění po "
                                            "přihlášení se bot po restartu počítače nerozjede, dokud aplikaci neotevřeš."),
                             Theme::ink3()));
    app->contentLayout()->addWidget(
        new LabeledCardRow(QStringLiteral("Spustit po přihlášení"), false, loginSwitch_, nullptr, footer));
    // The request may fail, so the switch is set again from the host afterwards and shows the
    // actual state, not the one the click asked for.
    connect(loginSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        login_.toggle(on);
        syncLogin();
    });
    cards->addWidget(app);
}

// Writes the whole draft into the controls, whichever setting has changed, so it can run at any
// time after build(). Optional settings are tested before they are read.
void BotTab::sync() {
    const BotSettings& s = draft_.settings();
    // A profile changes the draft, so its buttons stay disabled until the draft has been loaded.
    profileTiles_->setEnabled(draft_.loaded());
    {
        // selectionChanged would otherwise lead back into edit() while the draft is only being
        // displayed. The braces end the blocking right after the selection is set, so later
        // choices by the user get through.
        const QSignalBlocker quiet(mode_);
        mode_->setSelection(QString::fromStdString(s.mode));
    }
    approve_->setOn(s.approve);
    humanReview_->setOn(s.humanReviewEnabled);
    // The group is disabled and not hidden, so the file limit stays readable while the feature is
    // off. The stepper below is hidden when there is no limit, because it would have no number to
    // show.
    humanReviewGroup_->setEnabled(s.humanReviewEnabled);
    countFiles_->setOn(s.humanReviewMaxFiles.has_value());
    maxFiles_->setVisible(s.humanReviewMaxFiles.has_value());
    if (s.humanReviewMaxFiles) {
        // A limit of 45 gives "Víc než 45 souborů"; the stepper is set to the same number, so its
        // next step starts from there.
        maxFiles_->setTitle(QStringLiteral("Víc než ") + whole(*s.humanReviewMaxFiles) + QStringLiteral(" souborů"));
        maxFiles_->stepper()->setValue(double(*s.humanReviewMaxFiles));
    }
    {
        // Blocked for the same reason as the mode picker.
        const QSignalBlocker quiet(scope_);
        scope_->setSelection(QString::fromUtf8(rawValue(s.scope).data()));
    }
    fiveHour_->setValue(asDouble(s.fiveHourPct));
    sevenDay_->setValue(asDouble(s.sevenDayPct));
    codexFiveHour_->setValue(asDouble(s.codexFiveHourPct));
    codexSevenDay_->setValue(asDouble(s.codexSevenDayPct));
    // Before the first report the set is empty, and the visibility of the Codex caps then follows
    // from the settings alone.
    const std::set<Provider> inUse = model_.report() ? model_.report()->providersInUse : std::set<Provider>{};
    const bool codex = codexCapsShown(s, inUse);
    // The two rows have already received their values above, so they are up to date when a later
    // report makes them visible.
    codexFiveHour_->setVisible(codex);
    codexSevenDay_->setVisible(codex);
    daily_->setValue(asDouble(s.maxReviewsPerDay));
    // Passed on without conversion, as the setting is already an optional double; empty means no
    // weekly budget.
    weeklyBudget_->setValue(s.weeklyBudgetUsd);
    concurrency_->setTitle(QStringLiteral("Souběh review: ") + whole(s.concurrency));
    concurrency_->stepper()->setValue(double(s.concurrency));
    maxPerTick_->setTitle(QStringLiteral("Max. review spuštěných za tick: ") + whole(s.maxPerTick));
    maxPerTick_->stepper()->setValue(double(s.maxPerTick));
    activeHours_->setOn(s.activeHours.has_value());
    hoursRow_->setVisible(s.activeHours.has_value());
    // With the hours off there is nothing to read. The hidden fields keep their old text until the
    // hours are switched on and sync() writes the new ones.
    if (s.activeHours) {
        showText(hoursStart_, s.activeHours->start);
        showText(hoursEnd_, s.activeHours->end);
    }
    quietPeriod_->setTitle(QStringLiteral("Klidová doba po posledním pushi: ") + whole(s.quietPeriodMin) +
                           QStringLiteral(" min"));
    quietPeriod_->stepper()->setValue(double(s.quietPeriodMin));
    waitForPipeline_->setOn(s.waitForPipeline);
    skipDrafts_->setOn(s.skipDrafts);
    reviewOwnMrs_->setOn(s.reviewOwnMrs);
    autoRereview_->setOn(s.autoRereview);
}

// Shows the host's state without refreshing it, so a caller that needs the current system state
// calls refresh() first. The old message is always removed before a new one is added, so repeated
// failures do not pile up.
void BotTab::syncLogin() {
    loginSwitch_->setOn(login_.isOn());
    auto* layout = loginError_->layout();
    // takeAt() detaches the item without freeing it, so the widget and the item are both deleted
    // here; null ends the loop.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (login_.error()) layout->addWidget(new ResultHint(QString::fromStdString(*login_.error()), true));
    // Hiding the empty container keeps it from taking up space above the fixed hint.
    loginError_->setVisible(login_.error().has_value());
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_bot_tab.cpp"
