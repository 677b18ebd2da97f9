/*
 * Finds and starts a calculator or a text editor on the user's desktop. programCandidates lists
 * names in order of preference, the search resolves each to an executable, and the launcher starts
 * the first one found. Environment and path lookups come in through ProgramSearch, so a caller can
 * replace them; failures end in a warning to the user.
 */
#include "shell/external_programs.h"

#include <unistd.h>

#include <QString>
#include <cstdlib>
#include <sstream>

#include "platform/ports/launcher.h"
#include "platform/ports/ui.h"

namespace quiln::shell {
namespace {

// Editors that need a terminal: no use from a window.
bool terminalEditor(const std::string& command) {
  // With no slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole command is kept.
  const std::string base = command.substr(command.find_last_of('/') + 1);
  for (const char* t : {"vi", "vim", "nvim", "nano", "pico", "ed", "ex", "joe", "jed", "micro", "ne",
                        "mcedit", "emacs -nw", "mg", "kak", "helix", "hx"}) {
    // The name must match whole or be followed by a space: "/usr/bin/vim -R" is caught through
    // "vim ", while "emacs" passes and "emacs -nw" does not.
    if (base == t || base.rfind(std::string(t) + ' ', 0) == 0) return true;
  }
  return false;
}

// Arguments are dropped because the result is looked up as a program name: "gedit -s" becomes
// "gedit".
std::string firstWord(const std::string& command) { return command.substr(0, command.find(' ')); }

}  // namespace

ProgramSearch systemProgramSearch() {
  ProgramSearch s;
  s.env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so no empty name joins the candidates.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  s.which = [](const std::string& program) -> std::optional<std::string> {
    if (program.empty()) return std::nullopt;
    // A name with a slash is a path already and is checked as it stands, without PATH.
    if (program.find('/') != std::string::npos) {
      if (::access(program.c_str(), X_OK) == 0) return program;
      return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      // Shells read an empty PATH entry as the current folder; here it is passed over.
      if (dir.empty()) continue;
      std::string full = dir + '/' + program;
      if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return std::nullopt;
  };
  return s;
}

std::vector<std::string> programCandidates(ExternalProgram program, const ProgramSearch& search) {
  std::vector<std::string> out;
  auto fromEnv = [&](const char* name, bool windowedOnly) {
    if (!search.env) return;
    if (auto v = search.env(name); v && !(windowedOnly && terminalEditor(*v))) out.push_back(firstWord(*v));
  };
  if (program == ExternalProgram::Calculator) {
    fromEnv("QUILN_CALCULATOR", false);
    for (const char* p : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"})
      out.emplace_back(p);
  } else {
    // QUILN_EDITOR is taken even if it names a terminal editor. VISUAL and EDITOR often serve a
    // shell, so terminal editors found there are skipped.
    fromEnv("QUILN_EDITOR", false);
    fromEnv("VISUAL", true);
    fromEnv("EDITOR", true);
    for (const char* p : {"gedit", "gnome-text-editor", "kate", "kwrite", "mousepad", "pluma", "xed",
                          "featherpad", "leafpad"})
      out.emplace_back(p);
  }
  return out;
}

bool startExternalProgram(ExternalProgram program, const ProgramSearch& search,
                          platform::Launcher& launcher, platform::Ui& ui) {
  const std::vector<std::string> candidates = programCandidates(program, search);
  for (const std::string& c : candidates) {
    // Without a which function each name counts as found, so the first candidate goes straight to
    // the launcher.
    const std::optional<std::string> found = search.which ? search.which(c) : std::optional<std::string>(c);
    if (!found) continue;
    // Only the first program found is tried. If it does not start, the user is told its name and
    // the later candidates are left alone.
    if (launcher.start(*found, {})) return true;
    ui.warning(QString::fromUtf8("ไม่สามารถเรียกโปรแกรม ") + QString::fromLocal8Bit(found->c_str()));
    return false;
  }
  // Reached when no candidate was found; the warning lists every name looked for, so the user can
  // see what to install.
  QString list;
  for (const std::string& c : candidates) {
    if (!list.isEmpty()) list += QStringLiteral(", ");
    list += QString::fromLocal8Bit(c.c_str());
  }
  const QString what = program == ExternalProgram::Calculator ? QString::fromUtf8("เครื่องคิดเลข")
                                                              : QString::fromUtf8("Text Editor");
  ui.warning(QString::fromUtf8("ไม่พบโปรแกรม") + what + QString::fromUtf8("ในเครื่องนี้\n(") + list +
             QStringLiteral(")"));
  return false;
}

}  // namespace quiln::shell
