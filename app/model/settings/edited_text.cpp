#include "model/settings/edited_text.h"

#include <algorithm>

namespace tessaline {

namespace {

constexpr char16_t paragraphSeparator = 0x2029;
constexpr char16_t lineSeparator = 0x2028;

// The loaded form of the line break at `at`, or an empty text when none
// starts there. The editor also breaks paragraphs at its own frame marks.
QString lineBreakAt(const QString& text, qsizetype at) {
    if (at >= text.size()) return {};
    const char16_t c = text[at].unicode();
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
    mark_ = text.starts_with(byteOrderMark) ? byteOrderMark : std::string();
    const QString source = shown(text);
    document_ = document;
    kept_.clear();
    typedBreak_ = QStringLiteral("\n");
    for (qsizetype at = 0; at < source.size(); ++at) {
        const QString found = lineBreakAt(source, at);
        if (found.isEmpty()) continue;
        if (found == QStringLiteral("\r\n")) typedBreak_ = found;
        break;
    }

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
        if (here == QChar(lineSeparator)) kept_.push_back(Kept{at, QString(here)});
        ++from;
    }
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

void EditedText::edit(const QString& document) {
    const qsizetype before = document_.size();
    const qsizetype after = document.size();
    const qsizetype shorter = std::min(before, after);
    qsizetype start = 0;
    while (start < shorter && document_[start] == document[start]) ++start;
    qsizetype end = 0;
    while (end < shorter - start && document_[before - 1 - end] == document[after - 1 - end]) ++end;
    const qsizetype replacedEnd = before - end;
    const qsizetype shift = after - before;

    std::vector<Kept> kept;
    kept.reserve(kept_.size());
    for (Kept& mark : kept_) {
        if (mark.at < start) {
            kept.push_back(std::move(mark));
        } else if (mark.at >= replacedEnd) {
            mark.at += shift;
            kept.push_back(std::move(mark));
        }
    }
    kept_ = std::move(kept);
    document_ = document;
    rebuild();
}

void EditedText::rebuild() {
    source_.clear();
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
