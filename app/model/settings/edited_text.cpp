/*
 * Keeps a text for storage in step with an editor's document that shows line breaks in its own
 * form, so that untouched breaks are written back as they were loaded. kept_ lists, by document
 * position, the breaks whose form differs from the default typedBreak_. load() aligns text and
 * document, edit() carries the marks over a change, and rebuild() derives source_ from both.
 * load() must come first, since edit() compares the whole new document with the previous one.
 */
#include "model/settings/edited_text.h"

#include <algorithm>

namespace tessaline {

namespace {

constexpr char16_t paragraphSeparator = 0x2029;
constexpr char16_t lineSeparator = 0x2028;
// How much taken-out text is remembered for undo: characters, and pieces.
constexpr qsizetype removedLimit = qsizetype(1) << 20;
// A separate bound, since thousands of tiny deletions would hardly touch the character limit.
constexpr std::size_t removedPiecesLimit = 4096;

// The loaded form of the line break at `at`, or an empty text when none
// starts there. The editor also breaks paragraphs at its own frame marks.
QString lineBreakAt(const QString& text, qsizetype at) {
    if (at >= text.size()) return {};
    const char16_t c = text[at].unicode();
    // The pair is tested first, so that it counts as one break and not two.
    if (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') return QStringLiteral("\r\n");
    if (c == u'\r' || c == u'\n' || c == paragraphSeparator || c == 0xFDD0 || c == 0xFDD1) return QString(QChar(c));
    return {};
}

} // namespace

QString EditedText::shown(const std::string& source) { return QString::fromStdString(source); }

std::string EditedText::source() const { return mark_ + source_.toStdString(); }

void EditedText::load(const std::string& text, const QString& document) {
    // Qt reads a leading byte order mark as no character at all.
    static const std::string byteOrderMark = "\xEF\xBB\xBF";
    // Set aside so that source() can put it in front again.
    mark_ = text.starts_with(byteOrderMark) ? byteOrderMark : std::string();
    const QString source = shown(text);
    document_ = document;
    kept_.clear();
    removed_.clear();
    removedSize_ = 0;
    // New breaks follow the first one in the text: a pair if that is a pair, otherwise a line
    // feed.
    typedBreak_ = QStringLiteral("\n");
    for (qsizetype at = 0; at < source.size(); ++at) {
        const QString found = lineBreakAt(source, at);
        if (found.isEmpty()) continue;
        if (found == QStringLiteral("\r\n")) typedBreak_ = found;
        break;
    }

    // Walks both texts side by side: a paragraph mark uses up one or two source characters,
    // anything else must match exactly. For "a\r\nb\nc" the default is the pair, and the second
    // break is kept as "\n" at document position 3.
    qsizetype from = 0;
    bool same = true;
    for (qsizetype at = 0; at < document.size() && same; ++at) {
        const QChar here = document[at];
        if (here == QChar(paragraphSeparator)) {
            const QString form = lineBreakAt(source, from);
            if (form.isEmpty()) {
                same = false;
                break;
            }
            if (form != typedBreak_) kept_.push_back(Kept{at, form});
            from += form.size();
            continue;
        }
        if (from >= source.size() || source[from] != here) {
            same = false;
            break;
        }
        // Recorded because rebuild() would turn an unmarked line separator into the default break.
        if (here == QChar(lineSeparator)) kept_.push_back(Kept{at, QString(here)});
        ++from;
    }
    // The length counts too: source characters left over mean that the document does not show the
    // whole text.
    if (same && from == source.size()) {
        source_ = source;
        return;
    }
    // Not a form this knows: the document's text stands for itself.
    kept_.clear();
    for (qsizetype at = 0; at < document.size(); ++at)
        if (document[at] == QChar(lineSeparator)) kept_.push_back(Kept{at, QString(document[at])});
    rebuild();
}

void EditedText::edit(const QString& document, qsizetype changedAt) {
    const qsizetype before = document_.size();
    const qsizetype after = document.size();
    const qsizetype shorter = std::min(before, after);
    // Finds the changed stretch as what remains between the common start and the common end. The
    // end may not reach into the start, or repeated characters would be counted twice.
    qsizetype start = 0;
    while (start < shorter && document_[start] == document[start]) ++start;
    qsizetype end = 0;
    while (end < shorter - start && document_[before - 1 - end] == document[after - 1 - end]) ++end;
    // A plain insertion or deletion reads as well at the editor's place as at
    // the last place that fits: take the editor's.
    if (changedAt >= 0 && changedAt < start && before != after) {
        qsizetype rest = 0;
        while (rest < shorter - changedAt && document_[before - 1 - rest] == document[after - 1 - rest]) ++rest;
        // Holds only if the rest of the shorter text fits behind changedAt. From "aa" to "aaa" the
        // comparison puts the new character at 2; with changedAt 0 it moves to 0. The place
        // matters because it decides which marks shift.
        if (rest == shorter - changedAt) {
            start = changedAt;
            end = rest;
        }
    }
    const qsizetype replacedEnd = before - end;
    const qsizetype insertedEnd = after - end;
    const qsizetype shift = after - before;

    std::vector<Kept> kept;
    kept.reserve(kept_.size());
    // Marks inside the replaced stretch are stored relative to its start, so they can be put back
    // with the text.
    Removed taken{start, document_.mid(start, replacedEnd - start), {}};
    for (Kept& mark : kept_) {
        if (mark.at < start) {
            kept.push_back(std::move(mark));
        } else if (mark.at >= replacedEnd) {
            mark.at += shift;
            kept.push_back(std::move(mark));
        } else {
            taken.kept.push_back(Kept{mark.at - start, std::move(mark.form)});
        }
    }
    // Characters put back where they were taken out get their forms again.
    if (insertedEnd > start) {
        const QString inserted = document.mid(start, insertedEnd - start);
        // Searches the newest removal first; place and text must both match. The piece taken out
        // by this very edit is added later, so it cannot match itself.
        for (auto found = removed_.rbegin(); found != removed_.rend(); ++found) {
            if (found->at != start || found->text != inserted) continue;
            for (const Kept& mark : found->kept) kept.push_back(Kept{mark.at + start, mark.form});
            // The restored marks were appended behind later ones, and rebuild() needs them in
            // order of position.
            std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.at < b.at; });
            removedSize_ -= found->text.size();
            removed_.erase(std::next(found).base());
            break;
        }
    }
    // Text without marks is not remembered, as the defaults already reproduce it.
    if (!taken.kept.empty() && taken.text.size() <= removedLimit) {
        removedSize_ += taken.text.size();
        removed_.push_back(std::move(taken));
        while (removedSize_ > removedLimit || removed_.size() > removedPiecesLimit) {
            // The oldest pieces go first, and the running size has to shrink with them.
            removedSize_ -= removed_.front().text.size();
            removed_.erase(removed_.begin());
        }
    }
    kept_ = std::move(kept);
    document_ = document;
    rebuild();
}

// A single pass with one mark iterator, so the marks must be sorted and lie within the document; a
// mark that is passed over would block those after it.
void EditedText::rebuild() {
    source_.clear();
    // Room for one extra character per mark is an estimate; the string still grows when more is
    // needed.
    source_.reserve(document_.size() + qsizetype(kept_.size()));
    auto mark = kept_.begin();
    for (qsizetype at = 0; at < document_.size(); ++at) {
        if (mark != kept_.end() && mark->at == at) {
            source_ += mark->form;
            ++mark;
            continue;
        }
        const QChar here = document_[at];
        if (here == QChar(paragraphSeparator) || here == QChar(lineSeparator)) source_ += typedBreak_;
        else source_ += here;
    }
}

} // namespace tessaline
