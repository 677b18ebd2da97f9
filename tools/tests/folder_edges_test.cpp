// Which top-level folder may include which. The include path is the project's root, so nothing
// else stops a subsystem from reaching up into the shell or across into a sibling: this reads every
// source's #include lines and holds them against the table below, so a new edge is a decision made
// here rather than an accident.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quiln {
namespace {
namespace fs = std::filesystem;

using Edges = std::map<std::string, std::set<std::string>>;

// The program's layers, each with what it may include. No cycle, bottom-up.
const Edges kProgramEdges = {
    {"runtime", {}},
    {"platform", {"runtime"}},
    {"data", {"runtime", "platform"}},
    {"core", {"runtime", "platform", "data"}},
    {"printing", {"runtime", "platform", "data", "core"}},
    {"masterdata", {"runtime", "platform", "data", "core"}},
    {"maintenance", {"runtime", "platform", "data", "core"}},
    {"reports", {"runtime", "platform", "data", "core", "masterdata"}},
    {"audit", {"runtime", "platform", "data", "core", "reports"}},
    {"weighing", {"runtime", "platform", "data", "core", "audit"}},
    {"shell", {"runtime", "platform", "data", "core", "printing", "masterdata", "maintenance", "reports", "audit",
               "weighing"}},
    {"tools", {"runtime", "platform", "data", "core", "printing", "masterdata", "maintenance", "reports", "audit",
               "weighing"}},
};

// What tests (files under tests/ or testing/, the benchmarks, the fuzz targets and the README's
// screenshot program) may include besides: the demo site of quiln-admin, the fuzz targets whose
// corpora they replay, the end-to-end driver of the shell.
const Edges kTestEdges = {
    {"runtime", {"fuzz"}},
    {"data", {"tools"}},
    {"core", {"tools"}},
    {"printing", {"fuzz"}},
    {"reports", {"fuzz"}},
    {"masterdata", {"shell"}},
    {"maintenance", {"shell"}},
    {"weighing", {"fuzz", "shell"}},
    {"tools", {"shell"}},
    {"bench", {"runtime", "platform", "data", "core", "printing", "masterdata", "reports", "audit", "weighing", "tools"}},
    {"fuzz", {"runtime", "platform", "printing", "reports", "weighing"}},
};

// Folders that hold no C++ of their own.
const std::set<std::string> kOtherFolders = {"cmake", "scripts", "packaging", "docs"};

struct Include {
  std::string file;  // relative to the root
  std::string from;  // its top-level folder
  std::string to;    // the top-level folder it includes from
  bool test = false;
};

bool isSource(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".cpp" || e == ".h" || e == ".hpp" || e == ".cc";
}

bool isTestFile(const std::string& relative, const std::string& top) {
  return top == "bench" || top == "fuzz" || relative.find("/tests/") != std::string::npos ||
         relative.find("/testing/") != std::string::npos || relative.rfind("tools/screenshots/", 0) == 0;
}

// Build folders inside the tree are skipped, as are hidden ones.
bool skipped(const fs::path& dir) {
  const std::string name = dir.filename().string();
  return name.empty() || name[0] == '.' || fs::exists(dir / "CMakeCache.txt");
}

// Every #include "folder/..." (or <folder/...>) whose folder is a top-level folder of root.
std::vector<Include> scan(const fs::path& root, std::set<std::string>& tops) {
  for (const auto& e : fs::directory_iterator(root))
    if (e.is_directory() && !skipped(e.path())) tops.insert(e.path().filename().string());
  static const std::regex line(R"(^\s*#\s*include\s*["<]([A-Za-z0-9_]+)/)");
  std::vector<Include> found;
  for (const std::string& top : tops) {
    for (auto it = fs::recursive_directory_iterator(root / top); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && skipped(it->path())) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file() || !isSource(it->path())) continue;
      const std::string relative = fs::relative(it->path(), root).generic_string();
      std::ifstream in(it->path());
      std::smatch m;
      for (std::string text; std::getline(in, text);) {
        if (std::regex_search(text, m, line) && m[1] != top && tops.count(m[1]))
          found.push_back({relative, top, m[1], isTestFile(relative, top)});
      }
    }
  }
  return found;
}

bool allowed(const Edges& edges, const std::string& from, const std::string& to) {
  auto it = edges.find(from);
  return it != edges.end() && it->second.count(to) > 0;
}

std::vector<std::string> violations(const std::vector<Include>& includes) {
  std::vector<std::string> bad;
  for (const Include& i : includes) {
    if (allowed(kProgramEdges, i.from, i.to)) continue;
    if (i.test && allowed(kTestEdges, i.from, i.to)) continue;
    bad.push_back(i.file + " includes " + i.to + "/ (" + i.from + " -> " + i.to + " is not in the table)");
  }
  return bad;
}

// A folder of the table that reaches itself again through the table's edges.
std::vector<std::string> cycles(const Edges& edges) {
  std::vector<std::string> found;
  for (const auto& [start, _] : edges) {
    std::set<std::string> seen;
    std::vector<std::string> todo(edges.at(start).begin(), edges.at(start).end());
    while (!todo.empty()) {
      const std::string f = todo.back();
      todo.pop_back();
      if (f == start) {
        found.push_back(start);
        break;
      }
      if (!seen.insert(f).second) continue;
      if (auto it = edges.find(f); it != edges.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
  }
  return found;
}

class ScratchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quiln_edges_" + std::to_string(::getpid()));
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
  fs::path root;
};

TEST(FolderEdges, TheTreeKeepsToTheTable) {
  std::set<std::string> tops;
  const std::vector<Include> includes = scan(QUILN_SOURCE_DIR, tops);
  // The scan found the tree: the shell includes the core.
  EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                          [](const Include& i) { return i.from == "shell" && i.to == "core"; }));
  for (const std::string& v : violations(includes)) ADD_FAILURE() << v;
  // A new top-level folder with sources gets its row before anything may include it or be included.
  for (const std::string& top : tops)
    EXPECT_TRUE(kProgramEdges.count(top) || kTestEdges.count(top) || kOtherFolders.count(top))
        << top << "/ is not in the table";
}

TEST(FolderEdges, TheProgramTableHasNoCycle) {
  // Tests may reach up (a subsystem's end-to-end test drives the shell); the program may not.
  EXPECT_EQ(cycles(kProgramEdges), std::vector<std::string>{});
  // The checker does find one.
  EXPECT_EQ(cycles({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}}),
            (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ScratchTree, ReadsEveryIncludeFormAndRefusesWhatTheTableLacks) {
  write("core/a.cpp",
        "#include \"core/a.h\"\n"
        "#include \"shell/menu.h\"\n"        // upwards: refused
        "  #  include <weighing/x.h>\n"     // spaced, angled: still read
        "// #include \"audit/y.h\"\n"        // a comment: not an include
        "#include \"QtCore/qstring.h\"\n");  // not a folder of the tree
  write("core/tests/t.cpp", "#include \"tools/admin/demo/demo_data.h\"\n");  // a test's own edge
  write("weighing/x.h", "#include \"core/a.h\"\n");
  write("shell/menu.h", "");
  write("audit/y.h", "");
  write("tools/admin/demo/demo_data.h", "");
  write("build/CMakeCache.txt", "");
  write("build/core/gen.cpp", "#include \"shell/menu.h\"\n");  // a build folder: skipped
  std::set<std::string> tops;
  const std::vector<Include> includes = scan(root, tops);
  EXPECT_EQ(tops, (std::set<std::string>{"audit", "core", "shell", "tools", "weighing"}));
  std::vector<std::string> edges;
  for (const Include& i : includes) edges.push_back(i.file + ":" + i.to + (i.test ? " (test)" : ""));
  std::sort(edges.begin(), edges.end());
  EXPECT_EQ(edges, (std::vector<std::string>{"core/a.cpp:shell", "core/a.cpp:weighing",
                                             "core/tests/t.cpp:tools (test)", "weighing/x.h:core"}));
  const std::vector<std::string> bad = violations(includes);
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_NE(bad[0].find("core -> shell"), std::string::npos) << bad[0];
  EXPECT_NE(bad[1].find("core -> weighing"), std::string::npos) << bad[1];
}

}  // namespace
}  // namespace quiln
