// The merge-request row kit and the keyed-row reconciler.
#include "popover_fixture.h"

#include "views/kit/dots.h"
#include "views/kit/symbols.h"
#include "views/popover/top_sections.h"

#include <QAccessible>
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

// The bot switch while the agent's state is not known: read as neither on
// nor off, its knob drawn in the middle; a click asks for the other of what
// the user last asked for.
TEST(BotSwitchShown, NotKnownIsReadAsMixed) {
    BotSwitch toggle;
    toggle.resize(toggle.sizeHint());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(node);
    const auto knobAt = [&](int x) {
        return toggle.grab().toImage().pixelColor(x * toggle.grab().devicePixelRatio(), 9) == QColor(Qt::white);
    };
    toggle.setOn(true);
    EXPECT_TRUE(node->state().checked);
    EXPECT_FALSE(node->state().checkStateMixed);
    EXPECT_TRUE(knobAt(22));
    toggle.setOn(true, false);
    EXPECT_FALSE(node->state().checked);
    EXPECT_TRUE(node->state().checkStateMixed);
    EXPECT_EQ(toggle.accessibleDescription(), QStringLiteral("stav nejde zjistit"));
    EXPECT_TRUE(knobAt(15));
    EXPECT_FALSE(knobAt(22));
    std::optional<bool> asked;
    QObject::connect(&toggle, &BotSwitch::switchRequested, [&](bool on) { asked = on; });
    toggle.click();
    EXPECT_EQ(asked, std::optional<bool>(false));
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

// What a list can be given with its values.
template <class Rows, class... Arguments>
concept AppliesWith = requires(Rows& rows, Arguments&&... arguments) {
    rows.apply(std::forward<Arguments>(arguments)...);
};

// A lazy list takes its row functions once, by value, when it is made, and
// makes its rows from them long after apply() has returned; apply() takes
// the values alone. While the keys stay, it shows a changed value only in the
// made row it belongs to, and keeps it for a row not made yet.
TEST(KeyedRowsReconciler, ALazyListMakesRowsFromTheFunctionsItKeptAndShowsOnlyChangedValues) {
    using Item = std::pair<int, QString>;
    using Rows = LazyKeyedRows<int, QLabel, Item>;
    static_assert(AppliesWith<Rows, const std::vector<Item>&>);
    static_assert(!AppliesWith<Rows, const std::vector<Item>&, std::function<int(const Item&)>,
                               std::function<QLabel*(const Item&)>, std::function<void(QLabel&, const Item&)>>,
                  "a function given to apply() would be called after it returned");
    static_assert(std::is_same_v<Rows::Make, std::function<QLabel*(const Item&)>>, "kept by value");

    QScrollArea area;
    auto* list = new QWidget;
    auto* stack = new QVBoxLayout(list);
    stack->setSizeConstraint(QLayout::SetMinAndMaxSize);
    area.setWidget(list);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    const auto made = std::make_shared<int>(0);
    const auto shown = std::make_shared<std::vector<int>>();
    std::unique_ptr<Rows> rows;
    {
        // The functions and what they hold end with this block, before any row is made.
        const QString prefix = QStringLiteral("řádek ");
        auto make = [made, prefix](const Item&) {
            ++*made;
            auto* label = new QLabel;
            label->setProperty("prefix", prefix);
            return label;
        };
        auto show = [shown](QLabel& label, const Item& item) {
            shown->push_back(item.first);
            label.setText(label.property("prefix").toString() + item.second);
        };
        rows = std::make_unique<Rows>(stack, 0, Rows::Options{4, 12, 20}, [](const Item& item) { return item.first; },
                                      make, show);
    }
    std::vector<Item> items;
    for (int i = 0; i < 200; ++i) items.emplace_back(i, QString::number(i));
    rows->apply(items);
    area.show();
    QApplication::processEvents();
    const int madeFirst = *made;
    ASSERT_GT(madeFirst, 0);
    ASSERT_LT(madeFirst, 200);
    EXPECT_EQ(std::size_t(madeFirst), rows->madeCount());
    EXPECT_EQ(rows->row(0)->text(), "řádek 0");
    const std::vector<QLabel*> madeRows = rows->rows();

    // The same values: nothing is shown again.
    shown->clear();
    rows->apply(items);
    EXPECT_TRUE(shown->empty());
    // One made value and one not made changed: the made row alone is shown it.
    items[1].second = QStringLiteral("jiný");
    items[190].second = QStringLiteral("poslední");
    rows->apply(items);
    EXPECT_EQ(*shown, std::vector<int>{1});
    EXPECT_EQ(rows->reshownCount(), 1u);
    EXPECT_EQ(rows->rows(), madeRows);
    EXPECT_EQ(rows->row(1)->text(), "řádek jiný");
    EXPECT_EQ(*made, madeFirst);

    // A key gone and one new: the other rows stay and are not shown again.
    shown->clear();
    items.erase(items.begin() + 2);
    items.insert(items.begin(), Item{1000, QStringLiteral("nový")});
    rows->apply(items);
    EXPECT_EQ(rows->row(0), madeRows[0]);
    EXPECT_EQ(rows->row(2), nullptr);
    EXPECT_EQ(rows->removedCount(), 1u);
    for (const int key : *shown) EXPECT_EQ(key, 1000) << "only the new row is shown";

    // Scrolled to the end, rows are made by the kept functions from the newest values.
    QScrollBar* bar = area.verticalScrollBar();
    for (int step = 0; step < 10 && !rows->row(190); ++step) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    ASSERT_NE(rows->row(190), nullptr);
    EXPECT_EQ(rows->row(190)->text(), "řádek poslední");
    EXPECT_GT(*made, madeFirst);
}

// A section as the lists hold theirs: a label made first, then the lazy
// rows kept as a member beside the widgets, their column placed in the
// section's layout. The rows go with the section's members, before the
// section's widget base deletes its children, the column among them.
class LazySection : public QWidget {
public:
    using Item = std::pair<int, QString>;
    using Rows = LazyKeyedRows<int, QLabel, Item>;
    LazySection()
        : label(new QLabel(QStringLiteral("Běhy"), this)), stack(new QVBoxLayout(this)),
          rows(std::make_unique<Rows>(
              stack, 0, Rows::Options{4, 0, 20}, [](const Item& item) { return item.first; },
              [](const Item&) { return new QLabel; },
              [](QLabel& label, const Item& item) { label.setText(item.second); })) {
        stack->insertWidget(0, label);
        std::vector<Item> items;
        for (int i = 0; i < 300; ++i) items.emplace_back(i, QStringLiteral("běh %1").arg(i));
        rows->apply(items);
    }
    QLabel* label;
    QVBoxLayout* stack;
    std::unique_ptr<Rows> rows;
};

// A lazy list's column asks nothing of rows that are gone, whichever goes
// first. Before the column is deleted with its section, the section's label
// goes, and the layout asks the column its height then (as a layout may,
// at any width); the column also outlives rows taken away from a section
// that stays shown, and is scrolled and laid out after.
TEST(KeyedRowsReconciler, ALazyListsColumnAsksNothingOfRowsThatAreGone) {
    {
        auto section = std::make_unique<LazySection>();
        const QPointer<LazyColumn> column = section->rows->column();
        ASSERT_TRUE(column);
        const int estimated = column->heightForWidth(300);
        EXPECT_GT(estimated, 299 * 4 + 300 * 10) << "the rows not made yet are estimated";
        std::vector<int> heights;
        QObject::connect(section->label, &QObject::destroyed, [column, &heights] {
            if (column) heights.push_back(column->heightForWidth(277));
        });
        section.reset();
        ASSERT_EQ(heights.size(), 1u);
        EXPECT_LT(heights[0], estimated) << "asked in between, the column estimates no rows from what is gone";
    }

    QScrollArea area;
    auto* section = new LazySection;
    area.setWidget(section);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    QApplication::processEvents();
    const QPointer<LazyColumn> column = section->rows->column();
    const std::size_t made = section->rows->madeCount();
    ASSERT_GT(made, 0u);
    ASSERT_LT(made, 300u);
    section->rows.reset();
    QApplication::processEvents();
    ASSERT_TRUE(column);
    EXPECT_EQ(column->height(), column->heightForWidth(column->width())) << "laid out anew without the rows gone";
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    area.resize(260, 240);
    QApplication::processEvents();
    ASSERT_TRUE(column);
    column->makeShownRows();
    EXPECT_EQ(int(column->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size()), int(made))
        << "no row is made once the rows are gone";
}

// A row whose height at a width is its lines times 20 (40 more below 200 px),
// counting how often it is measured.
class MeasuredRow : public QWidget {
public:
    explicit MeasuredRow(int lines) : lines_(lines) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setLines(int lines) {
        lines_ = lines;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        ++measured;
        return lines_ * 20 + (width < 200 ? 40 : 0);
    }
    QSize sizeHint() const override { return {150, lines_ * 20}; }
    mutable int measured = 0;

private:
    int lines_;
};

// A column measures each made row once per width and keeps it until the row
// changes; a changed row is measured again and the rows under it move; a new
// width measures every made row again. Each row gets its whole height.
TEST(LazyColumnHeights, KeptUntilTheRowOrTheWidthChanges) {
    QWidget page;
    auto* stack = new QVBoxLayout(&page);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* column = new LazyColumn(4);
    stack->addWidget(column);
    stack->addStretch(1);
    std::vector<MeasuredRow*> rows;
    std::vector<LazyColumn::Row> given;
    for (int i = 0; i < 30; ++i) {
        given.push_back({[&rows] {
                             rows.push_back(new MeasuredRow(1));
                             return static_cast<QWidget*>(rows.back());
                         },
                         [](int) { return 20; }});
    }
    column->setRows(std::move(given), true);
    page.resize(300, 2000);
    page.show();
    QApplication::processEvents();
    ASSERT_EQ(rows.size(), 30u);
    const auto measures = [&] {
        int sum = 0;
        for (MeasuredRow* row : rows) sum += std::exchange(row->measured, 0);
        return sum;
    };
    const auto bottomsFit = [&] {
        for (MeasuredRow* row : rows)
            if (row->height() != row->heightForWidth(row->width())) return false;
        return true;
    };
    measures();

    // Laid out again at the same width: nothing is measured.
    page.resize(300, 1900);
    QApplication::processEvents();
    column->updateGeometry();
    QApplication::processEvents();
    EXPECT_EQ(measures(), 0);

    // One row grows: it alone is measured, the rows under it move down.
    const int below = rows[11]->y();
    rows[10]->setLines(3);
    QApplication::processEvents();
    EXPECT_GT(rows[10]->measured, 0);
    rows[10]->measured = 0;
    EXPECT_EQ(measures(), 0) << "the other rows kept their heights";
    EXPECT_EQ(rows[11]->y(), below + 40);
    EXPECT_TRUE(bottomsFit());

    // Narrower: every row is measured at the new width and given its height.
    page.resize(180, 1900);
    QApplication::processEvents();
    for (MeasuredRow* row : rows) EXPECT_GT(row->measured, 0);
    measures();
    EXPECT_TRUE(bottomsFit());
    EXPECT_EQ(rows[1]->height(), 60);
}

// Rows made above the first row in sight take their measured heights
// instead of their estimates without moving what is in sight.
TEST(LazyColumnHeights, RowsMadeAboveWhatIsInSightDoNotMoveIt) {
    QScrollArea area;
    auto* column = new LazyColumn(4);
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    std::vector<LazyColumn::Row> given;
    for (int i = 0; i < 300; ++i) {
        given.push_back({[i] {
                             auto* row = new QLabel(QString::number(i));
                             row->setObjectName(QString::number(i));
                             row->setFixedHeight(60);
                             return static_cast<QWidget*>(row);
                         },
                         [](int) { return 20; }});
    }
    column->setRows(std::move(given), false);
    area.show();
    QApplication::processEvents();
    // Where each row stands before the jump: made rows at 60, the others as estimated.
    const int target = 3000;
    int top = 0;
    int first = -1;
    int offset = 0;
    for (int i = 0; i < column->rowCount(); ++i) {
        const int height = column->rowWidget(i) ? 60 : 20;
        if (top + height > target) {
            first = i;
            offset = top - target;
            break;
        }
        top += height + 4;
    }
    ASSERT_GE(first, 0);
    ASSERT_EQ(column->rowWidget(first), nullptr) << "the jump lands among rows not made yet";
    area.verticalScrollBar()->setValue(target);
    QApplication::processEvents();
    QApplication::processEvents();
    QWidget* anchor = column->rowWidget(first);
    ASSERT_NE(anchor, nullptr);
    ASSERT_NE(column->rowWidget(first - 3), nullptr) << "rows above the sight were made too";
    EXPECT_EQ(anchor->mapTo(area.viewport(), QPoint(0, 0)).y(), offset);
}

} // namespace
} // namespace tessaline::testing
