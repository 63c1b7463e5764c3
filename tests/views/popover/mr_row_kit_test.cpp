// The merge-request row kit and the keyed-row reconciler.
#include "popover_fixture.h"

#include "views/kit/dots.h"
#include "views/kit/symbols.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tessaline::testing {
namespace {

// A marker 8 wide.
QWidget* marker() {
    auto* dot = new QWidget;
    dot->setFixedSize(8, 8);
    return dot;
}

TEST(MRRowKit, LinesIndentToTheNumber) {
    {
        MRLines lines(2);
        auto* header = new MRHeader(42, QStringLiteral("Oprava"));
        header->markerLayout()->addWidget(marker());
        auto* second = new Caption(QStringLiteral("druhý řádek"), 12, Theme::ink3());
        lines.addLine(header);
        lines.addLine(second);
        EXPECT_EQ(lines.linesLayout()->indent(), 16);
        lines.show();
        lines.resize(300, lines.linesLayout()->heightForWidth(300));
        lines.layout()->activate();
        EXPECT_EQ(second->x(), 16);
        EXPECT_EQ(second->width(), 284);
        EXPECT_EQ(header->number()->x(), 16);
        // Narrower than the indent: the continuation line gets no width, never a negative one.
        lines.linesLayout()->setGeometry(QRect(0, 0, 10, 40));
        EXPECT_EQ(second->width(), 0);
        // Unspecified width: the widest line with its indent.
        EXPECT_EQ(lines.sizeHint().width(),
                  std::max(header->sizeHint().width(), 16 + second->sizeHint().width()));
        EXPECT_EQ(lines.sizeHint().height(), header->sizeHint().height() + 2 + second->sizeHint().height());
    }
    {
        // A first line that is no header: no indent.
        MRLines lines(2);
        auto* first = new Caption(QStringLiteral("bez čísla"), 12, Theme::ink3());
        auto* second = new Caption(QStringLiteral("další"), 12, Theme::ink3());
        lines.addLine(first);
        lines.addLine(second);
        lines.show();
        lines.resize(200, 40);
        lines.layout()->activate();
        EXPECT_EQ(lines.linesLayout()->indent(), 0);
        EXPECT_EQ(second->x(), 0);
    }
}

TEST(MRRowKit, HeaderNumberAccessoriesAndAuthorLine) {
    MRHeader header(42, std::nullopt);
    EXPECT_EQ(header.number()->text(), "!42");
    EXPECT_EQ(MRHeader::accessoryWidth(0), 0);
    EXPECT_EQ(MRHeader::accessoryWidth(1), 22);
    EXPECT_EQ(MRHeader::accessoryWidth(2), 46);
    const int bare = header.sizeHint().width();
    header.reserveAccessories(2);
    EXPECT_EQ(header.sizeHint().width(), bare + 8 + 46);
    auto* button = new RowIconButton(QStringLiteral("xmark"), QStringLiteral("Zavřít"));
    header.setAccessoryButtons({button});
    header.show();
    header.resize(300, 22);
    EXPECT_EQ(header.accessories(), 1);
    EXPECT_EQ(button->geometry(), QRect(278, 0, 22, 22));
    EXPECT_EQ(button->accessibleName(), "Zavřít");

    const struct {
        std::optional<QString> author;
        std::optional<QString> detail;
        QString shown;
    } cases[] = {
        {QStringLiteral("jana"), QStringLiteral("pass1 · 3 min"), QStringLiteral("jana · pass1 · 3 min")},
        {QStringLiteral("jana"), std::nullopt, QStringLiteral("jana")},
        {std::nullopt, QStringLiteral("selhalo"), QStringLiteral("selhalo")},
        {std::nullopt, std::nullopt, QStringLiteral("?")},
    };
    for (const auto& c : cases) {
        AuthorLine line(c.author, c.detail, Theme::ink2(), 2);
        EXPECT_EQ(line.plainText(), c.shown);
    }
}

TEST(MRRowKit, TheRowsSymbolsAreDrawn) {
    // The human-review eye is the outline one; the filled eye belongs to the status icon.
    for (const char* symbol : {"eye", "checkmark.circle", "folder", "exclamationmark.triangle", "info.circle"})
        EXPECT_TRUE(hasSymbol(QString::fromUtf8(symbol))) << symbol;
}

TEST(MRRowKit, HostileTextsKeepTheRowInShape) {
    const QString longTitle = QString(10'000, QChar(u'W'));
    const QString override = QStringLiteral("\u202Eevil title \u202E !999");
    QString joiners;
    for (int i = 0; i < 2'000; ++i) joiners += QStringLiteral("\U0001F468\u200D\U0001F469\u200D");
    for (const QString& title : {longTitle, override, joiners}) {
        QWidget row;
        row.setFixedWidth(388);
        auto* lines = new MRLines(2, &row);
        auto* header = new MRHeader(7, title);
        header->trailingLayout()->addWidget(new WhenText(QStringLiteral("14:05")));
        lines->addLine(header);
        auto* author = new AuthorLine(title, title, Theme::ink2(), 2);
        lines->addLine(author);
        auto* stack = new QVBoxLayout(&row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(lines);
        row.show();
        row.resize(388, row.heightForWidth(388) > 0 ? row.heightForWidth(388) : row.sizeHint().height());
        row.layout()->activate();
        // One title line, two author lines at most, all inside the row.
        EXPECT_LE(header->height(), 22);
        EXPECT_LE(author->visibleLines(author->width()).size(), 2);
        EXPECT_LE(header->geometry().right(), 388);
        auto* when = header->findChild<WhenText*>();
        EXPECT_LE(when->geometry().right(), header->width());
        EXPECT_GT(when->width(), 20);
        // The outside text is set apart so it cannot reorder what follows.
        EXPECT_TRUE(header->titleBlock()->text().startsWith(QChar(0x2068)));
        EXPECT_TRUE(header->titleBlock()->text().endsWith(QChar(0x2069)));
        EXPECT_LT(row.height(), 80);
    }
}

TEST(KeyedRowsReconciler, KeepsMovesAndRemovesRowsByKey) {
    QWidget list;
    auto* stack = new QVBoxLayout(&list);
    stack->addWidget(new QLabel(QStringLiteral("nadpis")));
    KeyedRows<int, QLineEdit> rows(stack, 1);
    auto apply = [&](const std::vector<std::pair<int, QString>>& items) {
        rows.apply(
            items, [](const auto& item) { return item.first; }, [](const auto&) { return new QLineEdit; },
            [](QLineEdit& edit, const auto& item) {
                edit.setPlaceholderText(item.second);
            });
    };
    apply({{1, "a"}, {2, "b"}, {3, "c"}});
    list.show();
    ASSERT_EQ(rows.size(), 3u);
    QLineEdit* second = rows.row(2);
    QApplication::setActiveWindow(&list);
    second->setFocus();
    QTest::keyClicks(second, "typed");
    // Reordered, one gone, one new, a repeated key skipped.
    apply({{3, "c"}, {2, "B"}, {4, "d"}, {2, "dup"}});
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.row(2), second);
    EXPECT_EQ(second->text(), "typed");
    EXPECT_EQ(second->placeholderText(), "B");
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(rows.row(1), nullptr);
    EXPECT_EQ(rows.madeCount(), 4u);
    EXPECT_EQ(rows.removedCount(), 1u);
    EXPECT_EQ(stack->itemAt(0)->widget()->metaObject()->className(), QStringLiteral("QLabel"));
    EXPECT_EQ(stack->itemAt(1)->widget(), rows.row(3));
    EXPECT_EQ(stack->itemAt(2)->widget(), second);
    EXPECT_EQ(stack->itemAt(3)->widget(), rows.row(4));
    EXPECT_EQ(stack->count(), 4);
    apply({});
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(stack->count(), 1);
}

TEST_F(PopoverTest, RowLinkOpensDetailOrPage) {
    build();
    MRLink link(*model_, 101, std::nullopt, QStringLiteral("Klik"));
    link.resize(300, 30);
    std::vector<MRLink::Opening> opened;
    QObject::connect(&link, &MRLink::opened, [&](MRLink::Opening opening) { opened.push_back(opening); });
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], MRLink::Opening::detail);
    ASSERT_TRUE(model_->detail().has_value());
    ASSERT_EQ(detailWindows_.size(), 1u);
    EXPECT_NE(detailWindows_[0].find("(activated)"), std::string::npos);
    QTest::mouseClick(&link, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], MRLink::Opening::browser);
    spin(50);
    ASSERT_FALSE(workspace_->calls.empty());
    EXPECT_NE(workspace_->calls.back().find("merge_requests/101"), std::string::npos) << workspace_->calls.back();
    EXPECT_EQ(detailWindows_.size(), 1u);
    EXPECT_EQ(link.toolTip().contains("Klik"), true);
}

// A list value that counts its copies.
struct CountedItem {
    static inline int copies = 0;
    int key = 0;
    QString text;
    CountedItem(int key, QString text) : key(key), text(std::move(text)) {}
    CountedItem(const CountedItem& other) : key(other.key), text(other.text) { ++copies; }
    CountedItem& operator=(const CountedItem&) = default;
    bool operator==(const CountedItem& other) const { return key == other.key && text == other.text; }
};

TEST(KeyedRowsReconciler, ALazyListKeepsUnmadeValuesAndFollowsARowThatGrows) {
    QScrollArea area;
    auto* list = new QWidget;
    auto* stack = new QVBoxLayout(list);
    stack->setSizeConstraint(QLayout::SetMinAndMaxSize);
    LazyKeyedRows<int, QLabel, CountedItem> rows(
        stack, 0, {4, 12, 20}, [](const CountedItem& item) { return item.key; },
        [](const CountedItem&) {
            auto* label = new QLabel;
            label->setWordWrap(true);
            return label;
        },
        [](QLabel& label, const CountedItem& item) { label.setText(item.text); });
    area.setWidget(list);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    std::vector<CountedItem> items;
    for (int i = 0; i < 200; ++i)
        items.emplace_back(i, QStringLiteral("řádek %1").arg(i));
    auto apply = [&] { rows.apply(items); };
    apply();
    area.show();
    QApplication::processEvents();
    const std::size_t made = rows.madeCount();
    ASSERT_GT(made, 0u);
    ASSERT_LT(made, 200u);

    // The same values again: the rows not made keep the values they have.
    CountedItem::copies = 0;
    apply();
    EXPECT_EQ(CountedItem::copies, 0);

    // The first row grows to several lines; the row under it moves down.
    items[0].text = QString(QStringLiteral("dlouhý text ")).repeated(40);
    items[199].text = QStringLiteral("poslední, změněný");
    CountedItem::copies = 0;
    apply();
    EXPECT_EQ(CountedItem::copies, 2) << "only the changed values are copied (the made row's to tell its next change)";
    QApplication::processEvents();
    QLabel* first = rows.row(0);
    QLabel* second = rows.row(1);
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->height(), 60);
    EXPECT_GE(second->y(), first->geometry().bottom());

    // Scrolled to the end, the last row is made from its newest value.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QApplication::processEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_TRUE(rows.row(199));
    EXPECT_EQ(rows.row(199)->text(), "poslední, změněný");
}

} // namespace
} // namespace tessaline::testing
