#pragma once
// The user screen's own dialogs on the current Userlist record: the password (PASSUSER) and the
// rights (TRUSUSER). The views collect the typed texts and the boxes; these store them.
#include <array>
#include <functional>
#include <string>

#include <QString>

namespace quiln::masterdata {

struct CodeTableContext;
class CodeTableScreen;

inline constexpr int kRightBoxes = 9;
using RightBoxes = std::array<bool, kRightBoxes>;

// The captions of the nine boxes, UTF-8, in their order (box n guards position n).
extern const char* const kRightCaptions[kRightBoxes];
extern const char* const kPasswordTitle;  // "  ส่วนการกำหนดรหัสผ่าน"

class UserRecordDialogs {
 public:
  // applyMenuRights: sets the main window's guarded entries from a rights string; may be empty.
  UserRecordDialogs(CodeTableScreen& screen, CodeTableContext& ctx,
                    std::function<void(const std::string&)> applyMenuRights = {})
      : screen_(screen), ctx_(ctx), applyMenuRights_(std::move(applyMenuRights)) {}

  // "  " + CODE + " - " + NAME, both without surrounding blanks.
  QString passwordDialogTitle();
  // The password dialog's fields as typed (at most 6 characters each, none blank).
  // NotUpgraded: the table has no PASSHASH (a site not yet through "quiln-admin upgrade"), so no
  // password is stored; the reversible form is never written again.
  enum class PasswordOutcome { Mismatch, WrongOld, Changed, NotUpgraded };
  PasswordOutcome PASSUSER(const QString& oldTyped, const QString& newTyped, const QString& repeatTyped);

  // "รหัสผู้ใช้ : " + CODE.
  QString rightsDialogTitle();
  RightBoxes rightBoxes();
  // Stores the boxes in positions 1 to 9, keeping 10 to 20 of the stored string; for the
  // logged-in user also the current rights and the menu.
  void TRUSUSER(const RightBoxes& boxes);

 private:
  std::string field(const char* name);

  CodeTableScreen& screen_;
  CodeTableContext& ctx_;
  std::function<void(const std::string&)> applyMenuRights_;
};

}  // namespace quiln::masterdata
