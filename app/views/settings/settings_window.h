// The settings window: the tab bar over the six pages. It owns the settings
// draft and the hosts the pages work through, loads the draft each time the
// window comes on screen, and lives for the whole process.
//
// Pages of the tabs built elsewhere plug in with setPage(); until then such a
// tab shows an empty page. appeared() and tabChosen() tell the pages' owners
// when to load their data.
#pragma once

#include "model/settings/settings_tab.h"

#include <QWidget>

#include <map>
#include <memory>

class QStackedWidget;

namespace tessaline {

class AppModel;
class AppModelHosts;
class SettingsDraft;
class SegmentedTabs;
class BotTab;
class BriefsTab;
class ApplicationTab;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(AppModel& model, QWidget* parent = nullptr, SettingsTab initial = SettingsTab::bot);
    ~SettingsWindow() override;

    static constexpr QSize minimumWindowSize{640, 480};
    static constexpr QSize initialWindowSize{680, 720};

    AppModel& model() const { return model_; }
    AppModelHosts& hosts() const { return *hosts_; }
    SettingsDraft& draft() const { return *draft_; }

    SettingsTab tab() const { return tab_; }
    void setTab(SettingsTab tab);
    SegmentedTabs* tabBar() const { return tabs_; }

    // The page of a tab. setPage replaces it (the old one is deleted) and
    // takes ownership of the new one.
    QWidget* page(SettingsTab tab) const;
    void setPage(SettingsTab tab, QWidget* page);

    BotTab* botTab() const;
    BriefsTab* briefsTab() const;
    ApplicationTab* applicationTab() const;

signals:
    // The window came on screen; the settings draft is loading.
    void appeared();
    // The user or setTab chose another tab.
    void tabChosen(SettingsTab tab);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tabSelected(SettingsTab tab);
    void retitle();

    AppModel& model_;
    std::unique_ptr<AppModelHosts> hosts_;
    SettingsDraft* draft_;
    SettingsTab tab_;
    SegmentedTabs* tabs_;
    QStackedWidget* stack_;
    std::map<SettingsTab, QWidget*> pages_;
};

} // namespace tessaline
