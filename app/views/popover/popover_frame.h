// The popover's frame (a body that scrolls only when taller than the screen
// allows, above a footer whose height is measured), the footer bar, the tab
// bar and the note of a search that found nothing on the selected tab.
#pragma once

#include "core/popover_tab.h"
#include "model/popover/popover_plan.h"
#include "views/popover/keyed_rows.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tessaline {

class ScrollWhenTall;
class SegmentedTabs;
class SelectableText;
class TextBlock;
class ThemeButton;

// The footer bar: the buttons of `content` (small secondary buttons) and,
// below them, the model's last failure notice, selectable; on the sunken
// ground with a hairline along its top.
class PopoverFooter : public QWidget {
    Q_OBJECT
public:
    explicit PopoverFooter(QWidget* content, QWidget* parent = nullptr);
    void setNotice(const std::optional<std::string>& notice);
    // The notice shown, or null without one.
    SelectableText* notice() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SelectableText* notice_;
};

// The body (a ScrollWhenTall capped at max(160, screen − footer − 16)) over
// the footer.
class PopoverFrame : public QWidget {
    Q_OBJECT
public:
    PopoverFrame(double screenHeight, QWidget* content, PopoverFooter* footer, QWidget* parent = nullptr);

    void setScreenHeight(double screenHeight);
    double screenHeight() const { return screenHeight_; }
    // The footer's measured height; 44 until it is first laid out.
    double footerHeight() const { return footerHeight_; }
    double bodyMaxHeight() const;
    ScrollWhenTall* body() const { return body_; }
    PopoverFooter* footer() const { return footer_; }
    // The content's stack inside the body's insets.
    QVBoxLayout* contentLayout() const { return content_; }
    // Lays the content out again now, so the body's height follows at once
    // rather than on a later turn. Every nested layout of the widgets in
    // `remeasured` (sections just shown, which kept sizes measured while
    // they were hidden) is measured again too.
    void settle(const std::vector<QWidget*>& remeasured = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCap();
    double screenHeight_;
    double footerHeight_ = 44;
    ScrollWhenTall* body_;
    QVBoxLayout* content_;
    PopoverFooter* footer_;
};

// The three tabs with their counts and the runs tab's dot, 12 above.
class PopoverTabBar : public QWidget {
    Q_OBJECT
public:
    explicit PopoverTabBar(QWidget* parent = nullptr);
    void apply(const std::vector<TabSegmentPlan>& segments, PopoverTab selection);
    SegmentedTabs* tabs() const { return tabs_; }

signals:
    void tabSelected(PopoverTab tab);

private:
    SegmentedTabs* tabs_;
    std::vector<TabSegmentPlan> shown_;
};

// "Hledání nic nenašlo." or "Tady hledání nic nenašlo, jinde ano:" with a
// button per other tab with hits, 12 above.
class SearchEmptyNote : public QWidget {
    Q_OBJECT
public:
    explicit SearchEmptyNote(QWidget* parent = nullptr);
    void apply(const SearchNotePlan& plan);
    TextBlock* caption() const { return caption_; }
    std::vector<ThemeButton*> buttons() const;

signals:
    void tabSelected(PopoverTab tab);

private:
    TextBlock* caption_;
    QHBoxLayout* row_;
    std::unique_ptr<KeyedRows<PopoverTab, ThemeButton>> buttons_;
};

} // namespace tessaline
