#pragma once
// The calculator and the text editor of the button bar and the menu, found on this desktop.
// Calculator: $QUILN_CALCULATOR, else the first of gnome-calculator, kcalc, galculator,
// mate-calc, qalculate-gtk, xcalc on PATH. Text editor: $QUILN_EDITOR, else $VISUAL or $EDITOR
// when it names a windowed editor, else the first of gedit, gnome-text-editor, kate, kwrite,
// mousepad, pluma, xed, featherpad, leafpad. None found, or the start refused: a warning box
// naming what was looked for.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quiln::platform {
class Launcher;
class Ui;
}  // namespace quiln::platform

namespace quiln::shell {

enum class ExternalProgram { Calculator, TextEditor };

struct ProgramSearch {
  // Environment lookup; the real environment by default.
  std::function<std::optional<std::string>(const char*)> env;
  // Full path of a program found on PATH (or the given path when it is executable).
  std::function<std::optional<std::string>(const std::string&)> which;
};
ProgramSearch systemProgramSearch();

// The candidates in their order of preference, the environment's first.
std::vector<std::string> programCandidates(ExternalProgram program, const ProgramSearch& search);

// Starts the first candidate that exists, without waiting. False after a warning box.
bool startExternalProgram(ExternalProgram program, const ProgramSearch& search,
                          platform::Launcher& launcher, platform::Ui& ui);

}  // namespace quiln::shell
