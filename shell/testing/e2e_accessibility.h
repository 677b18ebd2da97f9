#pragma once
// What the program shows, read through the accessibility bus (AT-SPI, which Qt serves when asked), so
// that a test asserts on the texts a user sees; and buttons pressed through it.
#include <optional>
#include <string>
#include <vector>

#include "shell/testing/e2e_process.h"

namespace quiln::testing::e2e {

// One accessible object of the program: its role ("text", "label", "push button", "dialog", ...),
// its accessible name and, for text objects, its text. Depth-first order, which is the order the
// widgets were made in.
struct Widget {
  std::string role;
  std::string name;
  std::string text;
  std::string description;  // a tool tip, for buttons that show only a picture
  int depth = 0;
  bool focused = false;
  bool selected = false;  // a grid's cell in the chosen row
  std::string service, path;  // where the object answers on the accessibility bus
};

// The accessibility bus's address, asked of the session bus at sessionBus; empty when it did not
// answer within the patience.
std::string accessibilityBusAddress(const std::string& sessionBus, Seconds patience);

// The objects on the screen now of every program on the accessibility bus at busAddress (an
// object's children beyond the first 300 are left out: grids expose every cell).
std::vector<Widget> accessibleWidgets(const std::string& busAddress);
// A button's default action, as a click would.
bool doDefaultAction(const std::string& busAddress, const Widget& button);

// Whether some widget's text or name, blanks at either end cut, equals text.
bool showsText(const std::vector<Widget>& widgets, const std::string& text);
// The text of the text widget that follows the one showing text (a code field's name field beside it).
std::optional<std::string> textAfter(const std::vector<Widget>& widgets, const std::string& text);
// The first widget of that role whose name or description is label.
std::optional<Widget> find(const std::vector<Widget>& widgets, const std::string& role, const std::string& label);
// The first text widget after the label widget named label (the field a caption stands before).
std::optional<Widget> fieldAfter(const std::vector<Widget>& widgets, const std::string& label);
// Whether the widget of that role with the focus has that name or description.
bool focusOn(const std::vector<Widget>& widgets, const std::string& role, const std::string& label);
// The widget of that role ("text", "push button") that has the keyboard focus.
std::optional<Widget> focused(const std::vector<Widget>& widgets, const std::string& role);
// Everything, one widget a line, for failure messages.
std::string describe(const std::vector<Widget>& widgets);

}  // namespace quiln::testing::e2e
