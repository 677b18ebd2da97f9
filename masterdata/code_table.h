#pragma once
// The code-table screen's logic: one class for every member, driven by the member's texts. It runs
// the seven buttons, the double click and Enter rules, the edit dialog's checks and store, the
// search and the deletion toggle on a work area of the workstation's Workspace; the dialog (ui/)
// only shows and forwards. Values cross as TIS-620 bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "masterdata/members.h"

class QString;

namespace quiln::data {
struct TableContext;
}
namespace quiln::platform {
class Sound;
}
namespace quiln::rdd {
class WorkArea;
}
namespace quiln::core {
struct CurrentUser;
class ProgramContext;
}

namespace quiln::masterdata {

// What a code-table screen needs from the program, passed in.
struct CodeTableContext {
  data::TableContext& tables;
  platform::Sound& sound;
  core::CurrentUser& user;
  std::string tableFolder;              // [Path] Table (CDRV1)
  std::string dataFolder;               // [Path] Exe (CDRV2): the site's own tables
  std::string captionT;                 // [Assign] Table, TIS-620, read when a screen opens
  std::function<void(int)> eventSound;  // TSOUND(n); may be empty
};

// The program's: its tables, user, sounds and the table folder and caption of its settings.
CodeTableContext codeTableContext(core::ProgramContext& program);

enum class Mode { Maintenance, Lookup };

// Typed text turned into a field's bytes: nothing when a character has no TIS-620 byte or the text
// is longer than the field. upper: the "@!" picture (ASCII letters only; Thai has no case).
std::optional<std::string> fieldBytes(const QString& typed, size_t width, bool upper);

class CodeTableScreen {
 public:
  CodeTableScreen(Member member, CodeTableContext& ctx, Mode mode);
  ~CodeTableScreen();
  CodeTableScreen(const CodeTableScreen&) = delete;
  CodeTableScreen& operator=(const CodeTableScreen&) = delete;

  // Maintenance: opens the table (false after OPEN's message), a table of the site's own made first
  // when it is missing. Lookup: takes the table open under
  // the member's alias (false when there is none). Then positions on the first code beginning with
  // start (trailing blanks removed), else on the first record.
  bool open(const std::string& start);
  // Maintenance: closes the table. Lookup: leaves it open where it stands, and the caller's
  // selected area selected.
  void close();

  const MemberTexts& texts() const { return texts_; }
  Mode mode() const { return mode_; }
  rdd::WorkArea& area() { return *area_; }
  bool isOpen() const { return area_ != nullptr; }

  // Add, edit and delete, and the double click's edit: right 3 (and 9 for the users).
  bool canChange() const;

  // The buttons. choose / enter: true when the screen closes on the current record.
  bool choose();
  bool enter();
  enum class DoubleClick { Nothing, Edit, Close };
  DoubleClick doubleClick() const;
  bool editAllowed();  // the edit button: false (after the warning) on a marked record
  void top();
  void bottom();
  void search();
  void toggleDeletion();

  // CODCHK: true when newCode may be stored for a record whose code was oldCode.
  bool CODCHK(const std::string& oldCode, const std::string& newCode);

  // The edit dialog. begin takes the values shown (CODE first, blanks when adding; QIN as its
  // digits); finish stores them when ok and the code is not blank. Refused: a code that appeared
  // meanwhile, checked again under the table's lock at the moment of storing (after CODCHK's
  // warning); the dialog stays open.
  struct Edit {
    bool add = false;
    uint32_t remembered = 0;
    bool rememberedEof = false;
    std::string oldCode;
    std::vector<std::string> values;  // one per texts().fields entry
  };
  Edit beginEdit(bool add);
  enum class Stored { Stored, Nothing, Refused };
  Stored finishEdit(const Edit& edit, bool ok);
  // Width of an edit field's table field; a date's is that of the text typed, dd/mm/yyyy.
  size_t fieldWidth(const std::string& field) const;
  static bool nameAcceptable(const std::string& name);
  // A date field's text: blank (no date) or a date dd/mm/yyyy.
  static bool dateAcceptable(const std::string& typed);

  // For the grid: the current record's position and its marks.
  uint32_t recno() const;
  bool currentDeleted() const;

 private:
  void select();
  void warnMarked(const std::string& title, const std::string& text);
  bool codeExists(const std::string& code);  // seeks; moves the area
  void restore(uint32_t recno, bool eof);
  bool storeFields(const Edit& edit);

  MemberTexts texts_;
  CodeTableContext& ctx_;
  Mode mode_;
  rdd::WorkArea* area_ = nullptr;
  int callerArea_ = 0;  // lookup: the caller's selected area, selected again at close
};

}  // namespace quiln::masterdata
