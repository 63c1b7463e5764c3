// Text from outside (a merge-request title, an author, a project path, a bot's
// message) shown beside our own: enclosed in a first-strong isolate, so that
// bidirectional controls in it (U+202E and the like) reorder nothing around it.
// This is the one place that knows how; every window and composed text uses it.
//
// Every function here first makes the text well-formed UTF-8 (each ill-formed
// sequence one U+FFFD) and only then takes anything out of it, so that what
// is left out never joins the bytes around it into a new character.
#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// U+2068 FIRST STRONG ISOLATE, the text, U+2069 POP DIRECTIONAL ISOLATE. An
// empty text stays empty.
//
// The embedding, override and isolate controls inside the text (U+202A–U+202E,
// U+2066–U+2069) are balanced, not dropped, so that a name that uses them
// rightly still reads as its author meant: a closing control with nothing
// open to close (a stray U+2069 or U+202C) is left out, and whatever the text
// leaves open is closed, innermost first, before the final U+2069. So the
// wrapper's own U+2069 always ends the isolate it opened.
//
// A paragraph separator (LF, CR, U+001C–U+001E, U+0085, U+2029) ends every
// embedding and isolate in the bidirectional algorithm, the wrapper's
// included, so each paragraph of the text gets an isolate of its own: the
// isolate is closed before a run of separators and opened again after it.
//
// The marks U+200E, U+200F and U+061C are kept: they are strong characters,
// not controls that open anything, and an isolate keeps their effect inside
// it (they may also rightly choose the direction of the isolate).
std::string isolated(std::string_view text);

// The text with every embedding, override and isolate control
// (U+202A–U+202E, U+2066–U+2069) taken out: the plain text of what
// `isolated` made, for accessible names and descriptions (they are read, not
// drawn) and for comparing shown texts.
std::string withoutDirectionControls(std::string_view text);

// One line of outside text, for every place that shows a text on one line (a
// row of a list and its attached lines, a title, a menu item, a window title,
// a notification): each line break (LF, CR, CR LF, VT, FF, U+001C–U+001E,
// U+0085, U+2028, U+2029) and each tab becomes one space; every other control
// character (the rest of C0, DEL, C1) is left out, so none reaches a drawn
// line. Direction controls are kept, for `isolated` to balance.
std::string oneLine(std::string_view text);

// `isolated` of `oneLine`: one line of outside text as it is drawn.
std::string isolatedLine(std::string_view text);

// Several lines of outside text, for the places that show them as lines:
// each line break becomes LF (CR LF one), a tab stays, every other control
// character is left out.
std::string outsideLines(std::string_view text);

// The one plain form of outside text for what is read rather than drawn
// (accessible names and descriptions) and for window titles: `oneLine`
// without any direction control or mark (U+061C, U+200E, U+200F, U+202A–U+202E,
// U+2066–U+2069).
std::string plainLine(std::string_view text);

// Several lines of outside text in the same plain form: `outsideLines`
// without any direction control or mark. For text shown exactly as it was
// written, character after character (code, a review's raw text), where
// nothing inside may reorder what is drawn, and read as it is shown.
std::string plainLines(std::string_view text);

// Whether outside text shows nothing: it is empty, or each of its characters
// draws nothing (`drawsNothing`: white space, line breaks, controls,
// zero-width and other default-ignorable or format characters).
bool showsNothing(std::string_view text);

} // namespace tessaline
