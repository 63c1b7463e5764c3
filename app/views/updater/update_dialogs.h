// The updater's own dialogs in one small window of the kit: an update found
// (install, later, skip this version; the download link where this install is
// not updated in place), the download with its progress, the installation, a
// failure, and "up to date". Each call of the engine replaces what the window
// showed; the window is updated in place.
#pragma once

#include "model/updater.h"
#include "model/updater/update_plans.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class DialogSymbol;
class ProgressTrack;
class SelectableText;
class TextBlock;
class ThemeButton;

// The window's content for one dialog plan, 540 wide (room for three
// buttons side by side).
class UpdateDialogView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 540;
    explicit UpdateDialogView(QWidget* parent = nullptr);

    void apply(const UpdateDialogPlan& plan);
    const UpdateDialogPlan& plan() const { return plan_; }
    // The button of `button` now shown; none when the plan has none.
    ThemeButton* button(UpdateDialogPlan::Button button) const;
    void setLinkCopied(bool copied);
    // As tall as its wrapped texts at its fixed width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void buttonClicked(UpdateDialogPlan::Button button);

private:
    void rebuildButtons();

    UpdateDialogPlan plan_;
    bool applied_ = false;
    bool linkCopied_ = false;
    DialogSymbol* symbol_;
    TextBlock* title_;
    TextBlock* text_;
    SelectableText* link_;
    ProgressTrack* progress_;
    TextBlock* note_;
    QWidget* buttons_;
    std::vector<std::pair<UpdateDialogPlan::Button, ThemeButton*>> shownButtons_;
};

class UpdateDialogs : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    static constexpr const char* title = "Tessaline: aktualizace";

    explicit UpdateDialogs(std::string currentVersion, QObject* parent = nullptr);
    ~UpdateDialogs() override;

    void showUpdateFound(const UpdateItem& item, bool installable, const QUrl& downloadLink,
                         std::function<void(UpdateChoice)> reply) override;
    void showDownloadProgress(qint64 received, qint64 total) override;
    void showInstalling() override;
    void showUpToDate(const QString& currentVersion) override;
    void showFailure(const QString& message) override;
    void dismiss() override;

    // The window, made on first use; none before.
    QWidget* window() const { return window_; }
    UpdateDialogView* view() const { return view_; }
    bool isShown() const;

private:
    void present(const UpdateDialogPlan& plan, bool activate);
    void clicked(UpdateDialogPlan::Button button);
    void answer(UpdateChoice choice);
    void windowClosed();

    std::string currentVersion_;
    QPointer<QWidget> window_;
    UpdateDialogView* view_ = nullptr;
    std::function<void(UpdateChoice)> reply_;
    // The user hid the download; its progress does not bring it back.
    bool progressHidden_ = false;
};

} // namespace tessaline
