#pragma once
// Two habits of the original's controls that Qt's lack. A field's check runs every time the field
// is left, changed or not (QLineEdit::editingFinished fires on focus loss only after an edit). A
// control's message-bar text shows in the main window's bar while the control has the focus (Qt's
// status tips show on hover only, and only in the control's own window).
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace quiln::platform {

// action runs when the operator leaves field: Tab or Backtab, a click or an accelerator elsewhere,
// or Return. Not when another window takes the focus (a message box, a picker opening), and not
// when the program moves the focus itself, so an action that moves it does not run twice.
void onLeaving(QLineEdit* field, std::function<void()> action);

// Sends message to the outermost window (the main window, through its status-tip event) whenever
// control gets the focus; hovering shows it too.
void showMessageOnFocus(QWidget* control, const QString& message);

}  // namespace quiln::platform
