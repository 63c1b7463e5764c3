// The stop question as a modal window: the question's title and text, its
// three buttons in order, "Zrušit" on Escape and on closing the window.
#pragma once

#include "control/stop_dialog.h"

class QDialog;
class QWidget;

namespace tessaline::StopDialogWindow {

// Builds the dialog (not shown); its result code is the chosen button's index
// + 1, 0 for any other ending.
QDialog* make(const StopDialog::Content& content, QWidget* parent = nullptr);

// The choice for a dialog's result code.
StopDialog::Choice choiceFor(const StopDialog::Content& content, int resultCode);

// Shows the dialog modally and waits for the answer.
StopDialog::Choice ask(const StopDialog::Content& content);

// The dialog `ask` waits on, if one is open.
QDialog* openDialog();
// Closes that dialog with the cancel answer (nobody is left to answer it:
// the session ends); nothing when none is open.
void dismissOpen();

} // namespace tessaline::StopDialogWindow
