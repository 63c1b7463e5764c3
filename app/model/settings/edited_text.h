// A text edited in a plain-text editor whose document holds another form of
// it: the document turns every line break (CR LF, CR, LF, U+2029) into a
// paragraph separator (U+2029), and its plain-text form further turns U+2028
// into LF and U+00A0 into a space. The text kept here is the loaded text with
// the user's edits and every other character exactly as it was loaded.
//
//     EditedText text;
//     editor->setPlainText(EditedText::shown(loaded));
//     text.load(loaded, editor->document()->toRawText());
//     …
//     text.edit(editor->document()->toRawText()); // on every change
//     save(text.source());
//
// An edit is found as what lies between the longest common start and end of
// the document before and after it; characters outside it keep their loaded
// form. Where several readings are as short (a line break typed beside one
// of the same look), the editor's own place of the change decides. A line
// break typed (Enter, Shift+Enter) is written as the text's first line break
// was: CR LF when it was one, else LF; but characters put back where they
// were just taken out (an undo, a redo) get back the forms they had. A byte
// order mark at the start, which the editor never sees, stays.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tessaline {

class EditedText {
public:
    // What the editor is given to show a UTF-8 text.
    static QString shown(const std::string& source);
    // The text as loaded, and the editor's document text once it holds it.
    // Should the document have changed the text in another way than its line
    // breaks, the text is taken as the document gives it.
    void load(const std::string& source, const QString& document);
    // The editor's document text after a change, and where the editor says
    // the change began (QTextDocument::contentsChange), when known.
    void edit(const QString& document, qsizetype changedAt = -1);
    // The loaded text with the edits, in UTF-8.
    std::string source() const;

private:
    // A character of the document whose loaded form differs from what it
    // reads as: a line break written otherwise than the typed one, or a
    // U+2028 kept as it is.
    struct Kept {
        qsizetype at = 0;
        QString form;
    };

    // Characters taken out that held kept forms, newest last: their place,
    // their document text and their forms (placed from the text's start).
    struct Removed {
        qsizetype at = 0;
        QString text;
        std::vector<Kept> kept;
    };

    void rebuild();

    std::string mark_; // a byte order mark the text starts with
    QString document_;
    QString source_;
    QString typedBreak_ = QStringLiteral("\n");
    std::vector<Kept> kept_; // ordered by position
    std::vector<Removed> removed_;
    qsizetype removedSize_ = 0; // characters held in removed_
};

} // namespace tessaline
