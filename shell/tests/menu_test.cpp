/*
 * Checks what a user's rights string opens in the menu, on the button bar and in the clickable
 * areas. Right n is the character at index n - 1, and onlyRight builds strings with a single right
 * granted. enabledStates walks the built menu and records each action's state, which is compared
 * with kEnablingPosition, where 0 stands for no right needed. Being enabled and being allowed to
 * run are tested apart: menuEntryEnabled judges an entry by its path, decide judges one right
 * number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/rights.h"
#include "shell/menu.h"

namespace quiln::shell {
namespace {

// The right that enables each menu action (through its own entry or its submenu title).
const std::map<Action, int> kEnablingPosition = {
    {Action::Weighing, 1},         {Action::Reports, 2},  {Action::Audit, 2},   {Action::Company, 3},
    {Action::Product, 3},          {Action::Cartype, 3},  {Action::Subcon, 3},  {Action::RepList, 3},
    {Action::Users, 3},            {Action::Vehicles, 3}, {Action::IndexMaintenance, 4},               {Action::Backup, 4},
    {Action::Purge, 4},            {Action::Restore, 4},  {Action::SetDate, 5}, {Action::Settings, 6},
    {Action::PrinterSetup, 0},     {Action::Font1, 0},    {Action::Font2, 0},   {Action::Font3, 0},
    {Action::Font4, 0},            {Action::Font5, 0},    {Action::Font6, 0},   {Action::TextEditor, 0},
    {Action::Exit, 0},
};

// Depth first, with path holding the submenu titles above an entry and the entry itself, because
// the right may sit on a title rather than on the entry. Each push is matched by a pop, so
// siblings see the same ancestors.
void collect(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& path,
             const std::string& trustee, std::map<Action, bool>& out) {
  for (const MenuEntry& e : entries) {
    path.push_back(&e);
    if (e.submenu()) collect(e.children, path, trustee, out);
    else if (!e.separator()) out[e.action] = menuEntryEnabled(path, trustee);
    path.pop_back();
  }
}

std::map<Action, bool> enabledStates(const std::string& trustee) {
  std::map<Action, bool> out;
  std::vector<const MenuEntry*> path;
  collect(BUILDMENU("Group"), path, trustee, out);
  return out;
}

// Takes 0 to 20; 0 leaves all blanks. For 3, index 2 is set.
std::string onlyRight(int n) {
  std::string t(20, ' ');
  if (n > 0) t[static_cast<size_t>(n - 1)] = core::kRightGranted;
  return t;
}

TEST(Buildmenu, EnabledStatesForNoSingleAndAllRights) {
  std::vector<std::pair<std::string, int>> trustees;  // (rights string, the one right or 0 / -1 for all)
  trustees.emplace_back(std::string(20, ' '), 0);
  // Rights 7 to 9 appear nowhere in the table, so with one of them only the entries at position 0
  // are expected enabled.
  for (int n = 1; n <= 9; ++n) trustees.emplace_back(onlyRight(n), n);
  trustees.emplace_back(std::string(20, core::kRightGranted), -1);
  // 123 is only a marker for the branch below. Positions past the end of the string must count as
  // not granted, so position 4 is expected disabled here.
  trustees.emplace_back(std::string(3, core::kRightGranted), 123);  // short: rights 1-3 only

  for (const auto& [trustee, granted] : trustees) {
    const std::map<Action, bool> states = enabledStates(trustee);
    // Catches an action that the menu has and the table lacks; with the sizes equal, the lookups
    // by at() below catch the reverse.
    ASSERT_EQ(states.size(), kEnablingPosition.size());
    for (const auto& [action, position] : kEnablingPosition) {
      // With right 3 alone, Company (3) and Exit (0) are expected enabled and Weighing (1)
      // disabled.
      bool expected = position == 0 || granted == -1 || position == granted;
      if (granted == 123) expected = position <= 3;
      EXPECT_EQ(states.at(action), expected) << actionName(action) << " with right " << granted;
    }
  }
}

TEST(Buildmenu, GuardedEntriesAndCaptions) {
  const std::vector<MenuEntry> menu = BUILDMENU("กลุ่ม");
  std::map<std::string, int> omenus;
  // A std::function, because the lambda has to call itself for the children.
  std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& es) {
    for (const MenuEntry& e : es) {
      if (!e.omenu.empty()) omenus[e.omenu] = e.enablePosition;
      // The name given to BUILDMENU has to turn up in both the caption and the message of this
      // entry.
      if (e.action == Action::Subcon) {
        EXPECT_EQ(e.caption, "&กลุ่ม");
        EXPECT_EQ(e.message, "ส่วนกำหนดรหัสกลุ่ม");
      }
      if (e.action == Action::Audit) {
        EXPECT_EQ(e.actionRight, 9);
      }
      walk(e.children);
    }
  };
  walk(menu);
  const std::map<std::string, int> expected = {{"OMENU01", 1}, {"OMENU02", 2}, {"OMENU03", 3},
                                               {"OMENU04", 4}, {"OMENU05", 5}, {"OMENU06", 6}};
  EXPECT_EQ(omenus, expected);
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu.front().caption, "&บันทึกการชั่ง");
  EXPECT_EQ(menu.back().action, Action::Exit);
}

TEST(Buildmenu, AuditNeedsRightNineWhenChosen) {
  // Right 2 is enough to enable the audit entry in the menu, but running it takes right 9, which
  // is index 8 below.
  std::string reportsOnly = onlyRight(2);
  EXPECT_EQ(decide(9, reportsOnly), Decision::Refuse);
  reportsOnly[8] = core::kRightGranted;
  EXPECT_EQ(decide(9, reportsOnly), Decision::Run);
}

TEST(BarButtons, RightsGroupsAndRefusals) {
  const std::vector<BarButton>& buttons = barButtons();
  ASSERT_EQ(buttons.size(), 9u);
  const int rights[9] = {1, 2, 4, 5, 6, 0, 0, 0, 0};
  const bool groups[9] = {true, false, true, false, false, true, false, false, true};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(buttons[i].right, rights[i]) << i;
    EXPECT_EQ(buttons[i].startsGroup, groups[i]) << i;
  }
  // The round with 0 grants nothing, so only the four buttons without a right may run; with 3,
  // which no button asks for, the result is the same.
  for (int granted = 0; granted <= 9; ++granted) {
    for (const BarButton& b : buttons) {
      const Decision expected = b.right == 0 || b.right == granted ? Decision::Run : Decision::Refuse;
      EXPECT_EQ(decide(b.right, onlyRight(granted)), expected) << b.tooltip << " with right " << granted;
    }
  }
  for (const BarButton& b : buttons) EXPECT_EQ(decide(b.right, std::string(20, core::kRightGranted)), Decision::Run);
}

TEST(Mapsel, ClickAreaEdges) {
  struct Case {
    int row, column;
    Action expected;
  };
  // Both areas include their edges: Weighing covers rows 169 to 318 and columns 76 to 218, Reports
  // rows 323 to 384 and columns 479 to 572. Two opposite corners of each are tried, along with the
  // points one step outside them.
  const Case cases[] = {
      {169, 76, Action::Weighing},  {169, 75, Action::None},    {168, 76, Action::None},
      {318, 218, Action::Weighing}, {319, 218, Action::None},   {318, 219, Action::None},
      {250, 150, Action::Weighing}, {323, 479, Action::Reports}, {322, 479, Action::None},
      {323, 478, Action::None},     {384, 572, Action::Reports}, {385, 572, Action::None},
      {384, 573, Action::None},     {0, 0, Action::None},        {-5, -5, Action::None},
      {399, 599, Action::None},
  };
  for (const Case& c : cases) {
    const ClickArea a = MAPSEL(c.row, c.column);
    EXPECT_EQ(a.action, c.expected) << c.row << "," << c.column;
    // A point outside both areas must also report right 0.
    EXPECT_EQ(a.right, c.expected == Action::Weighing ? 1 : c.expected == Action::Reports ? 2 : 0);
  }
}

}  // namespace
}  // namespace quiln::shell
