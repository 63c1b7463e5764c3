/*
 * Builds what the ticket-source block shows from the drafted project, the row's last drawn project
 * and the reports around them. make() picks the project to show, fills the team key or the Jira
 * fields by its kind of tickets, and leaves the summary to summaryOf(), which gathers the facts
 * for the sentence. Each pointer in Inputs may be null and then counts as nothing known.
 */
#include "model/settings/tickets_editor_plan.h"

#include "core/tickets_summary.h"

namespace tessaline {

JiraFieldsPlan JiraFieldsPlan::make(const WatchedProject* drafted, const WatchedProject& shown,
                                    std::string_view home) {
    JiraFieldsPlan plan;
    // The row's own project is also used when the draft exists but has no Jira tickets.
    // TicketsEditorPlan::make passes the draft as both arguments while there is one, so there the
    // fallback matters only without a draft.
    if (const JiraTickets* jira = drafted ? drafted->tickets.asJira() : nullptr) plan.jira = *jira;
    else if (const JiraTickets* own = shown.tickets.asJira()) plan.jira = *own;
    plan.problems = plan.jira.problems();
    if (plan.jira.tokenFile)
        plan.tokenFileHint = "Token se čte ze souboru " + TicketsSummary::tilde(*plan.jira.tokenFile, home) +
                             " (z configu). Uložením nového tokenu ho nahradíte tokenem, který bot uloží sám.";
    return plan;
}

std::string TicketsEditorPlan::summaryOf(const WatchedProject& project, const Inputs& inputs) {
    const StatusReport* report = inputs.report;
    const StatusReport::ReviewedProject* reported = nullptr;
    if (report)
        for (const auto& entry : report->reviewedProjects)
            if (entry.key == project.key) {
                reported = &entry;
                break;
            }

    // Stays empty when nothing was loaded or the project is not among the loaded ones, as with one
    // just added.
    std::optional<WatchedProject::Tickets> saved;
    if (inputs.original)
        for (const auto& entry : *inputs.original)
            if (entry.key == project.key) {
                saved = entry.tickets;
                break;
            }

    // The report may predate a token stored in this window, so both sets are joined: a report with
    // site A and a window set with site B give A and B.
    std::set<std::string> sites;
    if (report) sites = report->storedTokenSites;
    if (inputs.storedTokenSites) sites.insert(inputs.storedTokenSites->begin(), inputs.storedTokenSites->end());

    std::optional<std::string> lastTicket;
    if (inputs.lastTickets)
        if (auto found = inputs.lastTickets->find(project.key); found != inputs.lastTickets->end())
            lastTicket = found->second;

    return TicketsSummary::sentence(project.tickets, saved, reported != nullptr,
                                    reported ? reported->reportedTickets() : std::nullopt,
                                    report ? report->linearSection() : TicketsSummary::LinearSection{}, sites,
                                    lastTicket, inputs.home);
}

TicketsEditorPlan TicketsEditorPlan::make(const Inputs& inputs) {
    TicketsEditorPlan plan;
    const std::optional<std::string> inheritedTeam =
        inputs.report ? inputs.report->linearSection().team : std::nullopt;
    for (TicketSource source : allTicketSources) plan.options.push_back({source, title(source, inheritedTeam)});

    const WatchedProject* shown = inputs.drafted ? inputs.drafted : inputs.shown;
    // Without a draft the picker stands at none, even though the fields below still follow the
    // row's last drawn project.
    plan.source = inputs.drafted ? inputs.drafted->ticketSource() : TicketSource::none;
    if (!shown) return plan;

    // An undrafted team project gets an empty key rather than no key, which keeps the team row
    // shown.
    if (shown->tickets.asTeam()) plan.teamKey = inputs.drafted ? inputs.drafted->teamKey() : std::string();
    else if (shown->tickets.asJira()) plan.jira = JiraFieldsPlan::make(inputs.drafted, *shown, inputs.home);
    plan.summary = summaryOf(*shown, inputs);
    return plan;
}

} // namespace tessaline
