/*
 * Runs startExternalProgram against a made-up environment, program lookup, launcher and user
 * interface, so the outcome does not depend on what the machine has installed. Each call must end
 * in one of two ways: one program handed to the launcher and nothing shown, or false and a single
 * warning.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/fakes/fake_launcher.h"
#include "platform/fakes/fake_ui.h"
#include "shell/external_programs.h"

namespace quiln::shell {
namespace {

ProgramSearch fakeSearch(std::map<std::string, std::string> env, std::set<std::string> installed) {
  ProgramSearch s;
  // The lambdas hold their own copies of the containers, so the search stays valid after this
  // function returns.
  s.env = [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  s.which = [installed](const std::string& p) -> std::optional<std::string> {
    if (!installed.count(p)) return std::nullopt;
    // The added folder lets the tests tell a looked-up path from the bare name that was asked for.
    return "/usr/bin/" + p;
  };
  return s;
}

TEST(ExternalPrograms, StartsTheFirstInstalledCandidate) {
  struct Case {
    ExternalProgram program;
    std::map<std::string, std::string> env;
    std::set<std::string> installed;
    std::string expected;  // empty: a warning instead
  };
  // With both calculators installed kcalc wins over xcalc, and QUILN_CALCULATOR wins over both. An
  // editor named by VISUAL is passed over when it is vim or nano, which run in a terminal. For
  // "kate -n" only kate is in the installed set, so the option must be split off before the
  // lookup.
  const Case cases[] = {
      {ExternalProgram::Calculator, {}, {"xcalc", "kcalc"}, "/usr/bin/kcalc"},
      {ExternalProgram::Calculator, {{"QUILN_CALCULATOR", "speedcrunch"}}, {"speedcrunch", "kcalc"},
       "/usr/bin/speedcrunch"},
      {ExternalProgram::TextEditor, {{"VISUAL", "vim"}}, {"vim", "mousepad"}, "/usr/bin/mousepad"},
      {ExternalProgram::TextEditor, {{"EDITOR", "kate -n"}}, {"kate", "gedit"}, "/usr/bin/kate"},
      {ExternalProgram::TextEditor, {{"VISUAL", "/usr/bin/nano"}}, {"nano"}, ""},
      {ExternalProgram::Calculator, {}, {}, ""},
  };
  for (const Case& c : cases) {
    platform::FakeLauncher launcher;
    platform::FakeUi ui;
    const bool started = startExternalProgram(c.program, fakeSearch(c.env, c.installed), launcher, ui);
    if (c.expected.empty()) {
      EXPECT_FALSE(started);
      EXPECT_TRUE(launcher.started.empty());
      ASSERT_EQ(ui.shown().size(), 1u);
      EXPECT_EQ(ui.shown()[0].kind, platform::FakeUi::Kind::Warning);
      EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Alert"));
      EXPECT_TRUE(ui.shown()[0].text.startsWith(QString::fromUtf8("ไม่พบโปรแกรม")));
    } else {
      EXPECT_TRUE(started);
      ASSERT_EQ(launcher.started.size(), 1u);
      EXPECT_EQ(launcher.started[0].program, c.expected);
      EXPECT_TRUE(ui.shown().empty());
    }
  }
}

TEST(ExternalPrograms, RefusedStartIsReported) {
  platform::FakeLauncher launcher;
  // The program is found but the launcher refuses it, so this warning comes from the start and not
  // from the search.
  launcher.succeeds = false;
  platform::FakeUi ui;
  EXPECT_FALSE(startExternalProgram(ExternalProgram::Calculator, fakeSearch({}, {"xcalc"}), launcher, ui));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, platform::FakeUi::Kind::Warning);
}

}  // namespace
}  // namespace quiln::shell
