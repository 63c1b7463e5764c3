// Renders every element of the kit in light and dark, enabled and disabled,
// into PNGs under the build folder for people to look at. The assertions only
// check that the pictures were made and that the appearance reached them.
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/chips.h"
#include "views/kit/dots.h"
#include "views/kit/fields.h"
#include "views/kit/forge_badge.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/marks.h"
#include "views/kit/meter_bar.h"
#include "views/kit/provider_logo.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/surface.h"
#include "views/kit/theme_button.h"
#include "views/kit/tile.h"
#include "views_test_support.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

// A window ground of one theme colour.
class Ground : public QWidget {
public:
    // The colour is kept as a ThemeColor and not resolved here, so the same ground can be painted
    // under either appearance.
    explicit Ground(const ThemeColor& color) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Resolving happens at paint time, so the forced appearance has to stay in place until the
        // window has been rendered.
        painter.fillRect(rect(), color_.resolve(currentAppearance()));
    }

private:
    ThemeColor color_;
};

// addLayout hands the new line to the column's layout, which owns it from then on; the returned
// pointer is just for filling the row.
QHBoxLayout* row(QVBoxLayout* into, int spacing = 6) {
    auto* line = new QHBoxLayout;
    line->setSpacing(spacing);
    into->addLayout(line);
    return line;
}

// Builds the column without a parent. The caller has to put it into a layout or delete it;
// renderGallery does the former, and the window then takes the widgets down with it.
QWidget* popoverColumn() {
    auto* page = new Ground(Theme::panel());
    page->setFixedWidth(380);
    auto* v = new QVBoxLayout(page);
    // The margin also keeps a strip of bare ground around the content. The test samples device
    // pixel (4, 4), which at two pixels per point is (2, 2) here, well inside the 14. Content
    // placed there would break the colour check.
    v->setContentsMargins(14, 14, 14, 14);
    // With no spacing of its own the column gets its gaps from the addSpacing calls and from the
    // margins that section labels carry, so a new element needs its own gap.
    v->setSpacing(0);

    auto* header = row(v, 8);
    header->addWidget(new BrandMark(22));
    auto* name = new Caption(QStringLiteral("Tessaline"), 15, Theme::ink());
    name->setTextFont(kitFont(15, QFont::DemiBold));
    name->setWrapping(false);
    header->addWidget(name);
    // The stretch takes the spare width, which holds the name at the left and pushes the chip to
    // the right edge.
    header->addStretch(1);
    header->addWidget(new Chip(QStringLiteral("Běží"), Tone::good, true, false, ChipSize::large));
    v->addSpacing(12);
    // The three entries differ on purpose: one without a number, one with a one-digit number, and
    // one with two digits and its flag set.
    v->addWidget(new SegmentedTabs({{1, QStringLiteral("Přehled"), std::nullopt, false},
                                    {2, QStringLiteral("Fronta"), 3, false},
                                    {3, QStringLiteral("Běhy"), 12, true}},
                                   1));
    v->addSpacing(8);
    v->addWidget(new SearchField(QStringLiteral("Hledat MR")));

    v->addWidget(new SectionLabel(QStringLiteral("Běžící revize"), new Chip(QStringLiteral("2"), Tone::brand)));
    auto* job = new Tile(Tone::neutral);
    auto* jobLine = new QHBoxLayout;
    jobLine->setSpacing(8);
    jobLine->addWidget(new StatusDot(Theme::brand()));
    // Markup in a title lets the picture show whether the tags are drawn as characters or acted
    // upon.
    auto* title = new Caption(QStringLiteral("!42 <img src=x><b>hi</b>"), 13, Theme::ink());
    title->setWrapping(false);
    // The stretch factor gives the title what width the dot and the chip leave over.
    jobLine->addWidget(title, 1);
    jobLine->addWidget(new Chip(QStringLiteral("Recenzuje"), Tone::brand, true));
    job->contentLayout()->addLayout(jobLine);
    job->contentLayout()->addWidget(new Caption(QStringLiteral("web/frontend · před 3 min"), 11, Theme::ink3()));
    v->addWidget(job);
    v->addSpacing(6);
    auto* hold = new Tile(Tone::hold);
    hold->contentLayout()->addWidget(new Caption(QStringLiteral("Pozastaveno do 14:00"), 12, Theme::holdInk()));
    v->addWidget(hold);
    v->addSpacing(6);
    auto* bad = new Tile(Tone::bad);
    bad->contentLayout()->addWidget(new Caption(QStringLiteral("Revize !17 se nepovedla: vypršel čas"), 12, Theme::badInk()));
    v->addWidget(bad);

    auto* usageTrailing = new ProviderLogo(Provider::claude, 12);
    usageTrailing->setInk(Theme::ink3());
    v->addWidget(new SectionLabel(QStringLiteral("Využití"), usageTrailing));
    auto* meterLine = row(v, 8);
    meterLine->addWidget(new Caption(QStringLiteral("5 h"), 11.5, Theme::ink2()));
    // Fraction, over flag, reserve and mark, in that order. On a track 200 wide this would fill
    // 84, veil 24 of that fill for the reserve and centre the mark at 120, so the mark stands on
    // the unfilled part.
    meterLine->addWidget(new MeterBar(0.42, false, 0.12, 0.6), 1);
    meterLine->addWidget(new Caption(QStringLiteral("42 %"), 11.5, Theme::ink2()));
    v->addSpacing(8);
    auto* overLine = row(v, 8);
    overLine->addWidget(new Caption(QStringLiteral("týden"), 11.5, Theme::ink2()));
    // A fraction above 1 is cut to a full track, which is why the caption beside it reads 100 %.
    // The mark at 0.8 falls on top of the fill here, unlike in the row above.
    overLine->addWidget(new MeterBar(1.2, true, std::nullopt, 0.8), 1);
    overLine->addWidget(new Caption(QStringLiteral("100 %"), 11.5, Theme::badInk()));

    v->addWidget(new SectionLabel(QStringLiteral("Čipy a tečky")));
    auto* chips = row(v, 5);
    // The names are picked by the tone's integer value, so their order has to follow the enum and
    // the values have to stay within 0 to 4. A further tone in allTones needs a further name, or
    // the index runs past the array.
    for (Tone tone : allTones) {
        static const char* names[] = {"Hotovo", "Běží", "Čeká", "Chyba", "Koncept"};
        // The third argument turns the dot on, so the neutral chip is the one drawn without it.
        chips->addWidget(new Chip(QString::fromUtf8(names[int(tone)]), tone, tone != Tone::neutral));
    }
    chips->addStretch(1);
    v->addSpacing(6);
    auto* large = row(v, 5);
    large->addWidget(new Chip(QStringLiteral("Pozastaveno"), Tone::hold, true, false, ChipSize::large));
    large->addWidget(new Chip(QStringLiteral("Vypnuto"), Tone::neutral, false, false, ChipSize::large));
    large->addWidget(new ForgeBadge(QStringLiteral("github")));
    large->addStretch(1);
    v->addSpacing(6);
    auto* menus = row(v, 5);
    auto* period = new ChipMenu(QStringLiteral("7 dní"), Tone::neutral);
    // The action fills the menu, but nothing opens it, so the picture shows the closed chip.
    period->menu()->addAction(QStringLiteral("Dnes"));
    menus->addWidget(period);
    menus->addWidget(new ToggleChip(QStringLiteral("Chyby"), true));
    menus->addWidget(new ToggleChip(QStringLiteral("Koncepty"), false));
    menus->addSpacing(8);
    // The first dot is filled and the second is a ring; side by side they show that the two can be
    // told apart at this size.
    menus->addWidget(new QueueDot(true, Theme::brand()));
    menus->addWidget(new QueueDot(false, Theme::ink3()));
    menus->addWidget(new StatusDot(Theme::good()));
    menus->addWidget(new StatusDot(Theme::bad()));
    menus->addStretch(1);

    v->addWidget(new SectionLabel(QStringLiteral("Tlačítka")));
    auto* buttons = row(v, 8);
    buttons->addWidget(new ThemeButton(QStringLiteral("Spustit revizi"), ThemeButton::Kind::primary));
    buttons->addWidget(new ThemeButton(QStringLiteral("Zrušit"), ThemeButton::Kind::secondary));
    auto* pressed = new ThemeButton(QStringLiteral("Stisknuto"), ThemeButton::Kind::primary);
    // Sets the pressed look directly, since no mouse takes part in the rendering.
    pressed->setDown(true);
    buttons->addWidget(pressed);
    buttons->addStretch(1);
    v->addSpacing(8);
    auto* smallButtons = row(v, 8);
    smallButtons->addWidget(new ThemeButton(QStringLiteral("Malé"), ThemeButton::Kind::primary, true));
    smallButtons->addWidget(new ThemeButton(QStringLiteral("Otevřít log"), ThemeButton::Kind::secondary, true));
    smallButtons->addStretch(1);
    v->addSpacing(8);
    // Added straight to the column and not to a row ending in a stretch, so this button can take
    // the column's whole width.
    v->addWidget(new ThemeButton(QStringLiteral("Zapnout bota"), ThemeButton::Kind::primary, false, true));
    // Both columns get the height of the taller one. The stretch gathers the spare height at the
    // bottom instead of letting it spread between the elements.
    v->addStretch(1);
    return page;
}

// Like the other column, this one is returned without a parent and has to be adopted by the
// caller's layout.
QWidget* settingsColumn() {
    auto* page = new Ground(Theme::background());
    page->setFixedWidth(460);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(14);

    auto* general = new SettingsCard(QStringLiteral("Obecné"), QStringLiteral("gearshape"));
    general->contentLayout()->addWidget(new LabeledCardRow(QStringLiteral("Spouštět při přihlášení"), true,
                                                           new Chip(QStringLiteral("Zapnuto"), Tone::good),
                                                           nullptr));
    general->contentLayout()->addWidget(new PickerRow(
        QStringLiteral("Recenzovat"),
        {{QStringLiteral("Všechny cizí MR"), QStringLiteral("all")}, {QStringLiteral("Jen kde jsem reviewer"), QStringLiteral("reviewer")}},
        QStringLiteral("all"), true));
    auto* interval = new ThemeTextField(QStringLiteral("Interval"), QStringLiteral("30 s"));
    interval->setFixedWidth(120);
    // The label is too long for one line beside a field 120 wide in a column of 460, so the
    // picture shows how the row copes with a long label, a fixed control and a footer hint
    // together.
    general->contentLayout()->addWidget(new LabeledCardRow(
        QStringLiteral("Jak často se bot ptá na nové MR a jestli má čekat na dokončení běžících revizí"), false,
        interval, nullptr,
        new Hints(QStringLiteral("Kratší interval znamená víc dotazů na server."), Theme::ink3(), Hints::Placement::footer)));
    v->addWidget(general);

    auto* accounts = new SettingsCard(QStringLiteral("Účty"), QStringLiteral("person.crop.circle"));
    auto* host = new ThemeTextField(QStringLiteral("Host"), QStringLiteral("gitlab.com"));
    host->setFixedWidth(200);
    accounts->contentLayout()->addWidget(new LabeledCardRow(QStringLiteral("Server"), false, host));
    auto* token = new ThemeTextField(QStringLiteral("Token"), std::nullopt, true, true);
    token->setText(QStringLiteral("glpat-0123456789"));
    token->setFixedWidth(200);
    accounts->contentLayout()->addWidget(new LabeledCardRow(QStringLiteral("Přístupový token"), false, token));
    // This group starts empty and is filled through addHint, with one success and one error, so
    // both kinds of result appear under the same placement.
    auto* results = new Hints(Hints::Placement::row);
    results->addHint(new ResultHint(QStringLiteral("Ověřeno: uživatel @jana"), false));
    results->addHint(new ResultHint(QStringLiteral("Ověření se nepovedlo: 401 Unauthorized"), true));
    accounts->contentLayout()->addWidget(results);
    v->addWidget(accounts);

    auto* review = new Tile(Tone::neutral);
    // One paragraph mixes code inside bold, a web link, emphasis, a link with a script scheme and
    // raw HTML. The sentence itself says that the last two stay text, so a reader can check the
    // picture against its own words.
    review->contentLayout()->addWidget(new InlineMarkdownText(
        QStringLiteral("Funkce **`parseConfig`** nekontroluje prázdný vstup; viz [dokumentace](https://example.org/docs) "
                       "a *pozor* na `null`. Odkaz [a](javascript:x) zůstává textem, stejně jako <img src=x><b>hi</b>."),
        13, QFont::Normal, Theme::ink()));
    v->addWidget(review);

    // The list has no parent until ScrollWhenTall receives it below. Five gaps of 4 take 20 of the
    // 120 pixels allowed, so six tiles of 17 or more already exceed the limit and bring out the
    // scrolling case.
    auto* scrolled = new QWidget;
    auto* list = new QVBoxLayout(scrolled);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    for (int i = 1; i <= 6; ++i) {
        auto* tile = new Tile(Tone::neutral);
        tile->contentLayout()->addWidget(new Caption(QStringLiteral("Projekt %1").arg(i), 12, Theme::ink()));
        list->addWidget(tile);
    }
    v->addWidget(new SectionLabel(QStringLiteral("Posuvník nad 120 px")));
    v->addWidget(new ScrollWhenTall(120, scrolled));
    v->addStretch(1);
    return page;
}

// Draws both columns once and returns the picture. It changes two things shared by the whole
// process, the forced appearance and the application palette, and sets both again before
// returning, so the calls can follow each other in any order.
QImage renderGallery(Appearance appearance, bool enabled) {
    // Comes before the columns are built, so that whatever reads the appearance during
    // construction or painting sees the wanted one.
    AppearanceMonitor::instance().force(appearance);
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(kitPalette(appearance));
    QWidget window;
    auto* h = new QHBoxLayout(&window);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(popoverColumn());
    h->addWidget(settingsColumn());
    // Disabling the window disables its children too, so one call covers every element in both
    // columns.
    window.setEnabled(enabled);
    window.resize(window.sizeHint());
    window.show();
    // Places the children now and does not wait for a layout event; processEvents then delivers
    // what showing and laying out have posted. Rendering earlier could catch elements at stale
    // sizes.
    window.layout()->activate();
    QCoreApplication::processEvents();
    // Twice the window's size with a pixel ratio of 2 keeps the layout but doubles the detail:
    // columns of 380 and 460 give a window 840 wide and an image of 1680 pixels.
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn over it.
    image.fill(Theme::background().resolve(appearance));
    window.render(&image);
    window.hide();
    QApplication::setPalette(previous);
    // The appearance goes back to light, whatever it was before the call, while the palette
    // returns to the one saved above.
    AppearanceMonitor::instance().force(Appearance::light);
    return image;
}

TEST(Gallery, EveryElementInLightAndDarkEnabledAndDisabled) {
    for (Appearance appearance : {Appearance::light, Appearance::dark})
        for (bool enabled : {true, false}) {
            const QImage image = renderGallery(appearance, enabled);
            // Both settings are part of the name, as in kit-dark-disabled, so the four pictures
            // don't overwrite one another.
            const QString name = QStringLiteral("kit-%1-%2")
                                     .arg(appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
            const QString path = testing::savePicture(image, name);
            // Ends the test on a null image, before a pixel is read from it.
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(QFile::exists(path));
            // The popover column's ground is the panel colour of the appearance.
            EXPECT_EQ(image.pixelColor(4, 4), Theme::panel().resolve(appearance)) << name.toStdString();
        }
}

} // namespace
} // namespace tessaline
