// The popover's choices kept in the application's user defaults: the runs
// list's filter (period, project, kinds, when the runs tab was last seen) and
// the selected tab. One store per model, so a write from any view is seen by
// every other reader at once. The visit of the runs tab, which every change
// of the runs renews while the tab shows, is kept here and written to the
// defaults only by saveSeenAt() (when the popover closes and at quit): a
// redraw writes no file.
#pragma once

#include "core/date.h"
#include "core/popover_tab.h"
#include "core/project_scope.h"
#include "core/run_filter.h"

#include <QObject>

#include <optional>
#include <string>

class QSettings;

namespace tessaline {

class AppModel;

class StoredRunFilter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* periodKey = "runsPeriod";
    static constexpr const char* projectKey = "runsProject";
    static constexpr const char* kindsKey = "runsKinds";
    static constexpr const char* seenAtKey = "runsSeenAt";

    // The model's one store (made on first use, owned by the model).
    static StoredRunFilter& of(AppModel& model);

    explicit StoredRunFilter(QSettings& defaults, QObject* parent = nullptr);

    // Two days unless a known raw value is stored.
    RunFilter::Period period() const;
    void setPeriod(RunFilter::Period period);
    // A project path; empty: all projects.
    std::string project() const;
    void setProject(const std::string& project);
    // Comma-separated raw kinds; empty: all runs.
    std::string kinds() const;
    void setKinds(const std::string& kinds);
    // Seconds since 1970 when the runs tab was last seen; 0: never.
    double seenAt() const;
    void setSeenAt(double seconds);
    // Writes a visit not written yet to the user defaults, at once.
    void saveSeenAt();
    bool seenAtUnsaved() const { return unsavedSeenAt_.has_value(); }
    // The date of seenAt when it is above 0.
    std::optional<Date> seenAtDate() const;

    // The filter of the stored values for the scope's reviewed projects.
    RunFilter filter(const ProjectScope& scope) const;

    // The selected popover tab; overview unless a known raw value is stored.
    PopoverTab tab() const;
    void setTab(PopoverTab tab);

signals:
    // Any of the values was written.
    void changed();

private:
    void write(const char* key, const QVariant& value);
    QSettings& defaults_;
    std::optional<double> unsavedSeenAt_;
};

} // namespace tessaline
