// The ticket secrets' host answered by the application's model.
#pragma once

#include "model/app_model.h"
#include "model/settings/ticket_secrets.h"

namespace tessaline {

// Passes ticket calls to the model, which is not owned and must outlive this object.
class AppModelTickets final : public TicketsHost {
public:
    explicit AppModelTickets(AppModel& model) : model_(model) {}

    QCoro::Task<JiraTokenResult> storeJiraToken(JiraTokenRequest request, std::string token) override {
        // Returns the model's task directly; request and token are moved on, not copied.
        return model_.storeJiraToken(std::move(request), std::move(token));
    }
    KeySave saveLinearKey(const std::string& key, const std::string& project) override {
        // Translates the model's result into the interface's type, file first, then problem.
        AppModel::LinearKeySave saved = model_.saveLinearKey(key, project);
        return {std::move(saved.file), std::move(saved.problem)};
    }
    void openJiraTokenPage() override { model_.openJiraTokenPage(); }

private:
    AppModel& model_;
};

} // namespace tessaline
