/*
 * Drives the brief editor: shows one brief, tracks edits against the loaded text and writes or
 * deletes the custom copy through the host. load() is the shared step. choose() uses it to switch
 * briefs, and save() and reset() call it after success so that the state shown comes from the
 * files, not from assumptions.
 */
#include "model/settings/briefs_draft.h"

#include "core/labels.h"

#include <set>

namespace tessaline {

namespace {

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

// Selects the first brief but reads nothing; the text stays empty until load(). The list of briefs
// must not be empty, as front() needs an element.
BriefsDraft::BriefsDraft(BriefsHost& host, QObject* parent)
    : QObject(parent), host_(host), brief_(BriefTemplate::briefs().front()) {}

std::string BriefsDraft::customPath() const { return joined(host_.briefsDir(), brief_.fileName()); }

std::string BriefsDraft::notePrefix() const {
    return isCustom_ ? "Vlastní verze: " : "Výchozí text z checkoutu; uložením vznikne vlastní kopie v ";
}

// Names the copy itself when there is one, otherwise the folder where saving would put it.
std::string BriefsDraft::notePath() const { return isCustom_ ? customPath() : host_.briefsDir(); }

void BriefsDraft::choose(const BriefTemplate::Brief& brief) {
    // Choosing the brief already shown keeps unsaved edits, since load() is not reached.
    if (brief == brief_) return;
    brief_ = brief;
    load();
}

void BriefsDraft::load() {
    const BriefRead custom = host_.customBrief(brief_);
    isCustom_ = custom.exists();
    loadProblem_.reset();
    if (custom.text) {
        text_ = *custom.text;
    } else {
        // An unreadable custom copy is reported while the default text is shown. Its problem takes
        // precedence: one with the default is told only if none is set yet.
        if (custom.problem) loadProblem_ = Labels::leadIn("Vlastní verzi nejde zobrazit", *custom.problem);
        const BriefRead fallback = host_.defaultBrief(brief_);
        text_ = fallback.text.value_or("");
        if (fallback.problem && !loadProblem_)
            loadProblem_ = Labels::leadIn("Výchozí text z checkoutu nejde zobrazit", *fallback.problem);
    }
    // The baseline for canSave(): right after a load both texts are equal, so there is nothing to
    // save.
    loadedText_ = text_;
    emit changed();
}

void BriefsDraft::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    emit changed();
}

void BriefsDraft::save() {
    const auto unknown = BriefTemplate::unknownPlaceholders(text_, brief_);
    // Refused before anything is written; the text stays in the editor to be corrected.
    if (!unknown.empty()) {
        std::string list;
        for (const auto& name : unknown) {
            if (!list.empty()) list += ", ";
            list += BriefTemplate::token(name);
        }
        message_ = Message{"Neznámé placeholdery: " + list, true};
        emit changed();
        return;
    }
    // On failure the loaded text is left alone, so canSave() still holds and the user can try
    // again.
    if (auto error = host_.saveBrief(brief_, text_)) {
        message_ = Message{*error, true};
        emit changed();
        return;
    }
    load();
    // Set after load(), which emits its own signal, so listeners are told twice: first the new
    // text, then the message.
    message_ = Message{"Uloženo do " + customPath(), false};
    emit changed();
}

void BriefsDraft::reset() {
    if (auto error = host_.resetBrief(brief_)) {
        message_ = Message{*error, true};
        emit changed();
        return;
    }
    load();
    message_ = Message{"Vlastní verze smazána, platí výchozí text.", false};
    emit changed();
}

const std::string& BriefsDraft::placeholderList() {
    // Built on the first call and kept, which makes the returned reference valid for later
    // callers.
    static const std::string list = [] {
        std::set<std::string> names = BriefTemplate::commonPlaceholders();
        names.insert("OLD_HEAD");
        std::string text;
        for (const auto& name : names) { // std::set orders by bytes: code-point order for UTF-8
            if (!text.empty()) text += ", ";
            text += BriefTemplate::token(name);
        }
        return text;
    }();
    return list;
}

std::string BriefsDraft::placeholderHint() {
    return "Placeholdery, které bot doplní: " + placeholderList() +
           " ({{OLD_HEAD}} jen v delta re-review). Jiné `{{…}}` bot odmítne, proto se bez nich neuloží. "
           "Změna platí od příštího review.";
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_briefs_draft.cpp"
