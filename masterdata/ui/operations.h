#pragma once
// The code-table operations under their system names, as thin entries into the one screen:
// COMPANY(code, maintenance) shows the member's screen; EDITCOMPANY, SEEKCOMPANY and DELCOMPANY
// act on an open screen (the "browse"), as its buttons do. Likewise for the other members.
#include <QFont>
#include <functional>
#include <string>

#include "masterdata/code_table.h"
#include "masterdata/ui/code_table_dialog.h"

class QWidget;

namespace quiln::masterdata {

// What the screens need besides the table context: their font, and for the users' rights dialog
// the main window's menu to follow the logged-in user's own rights.
struct ScreenSetup {
  CodeTableContext& ctx;
  QFont font;
  QWidget* parent = nullptr;
  std::function<void(const std::string&)> applyMenuRights;
  // Runs the dialog; exec() when empty (tests drive it instead).
  std::function<void(CodeTableDialog&)> run;
};

// screen(code, maintenance) for any member. In maintenance mode false after a failed open.
bool showCodeTable(Member member, ScreenSetup& setup, const std::string& code, bool maintenance);

inline bool COMPANY(ScreenSetup& s, const std::string& code, bool maintenance) { return showCodeTable(Member::Company, s, code, maintenance); }
inline bool PRODUCT(ScreenSetup& s, const std::string& code, bool maintenance) { return showCodeTable(Member::Product, s, code, maintenance); }
inline bool CARTYPE(ScreenSetup& s, const std::string& code, bool maintenance) { return showCodeTable(Member::Cartype, s, code, maintenance); }
inline bool SUBCON(ScreenSetup& s, const std::string& code, bool maintenance) { return showCodeTable(Member::Subcon, s, code, maintenance); }
inline bool REPLIST(ScreenSetup& s, const std::string& code, bool maintenance) { return showCodeTable(Member::RepList, s, code, maintenance); }
inline bool USERLIST(ScreenSetup& s, const std::string& code, bool maintenance) { return showCodeTable(Member::Users, s, code, maintenance); }

// The members' edit, search and delete are the screen's own; the names stay for callers.
inline void EDITCOMPANY(CodeTableDialog& browse, bool add) { browse.edit(add); }
inline void EDITPRODUCT(CodeTableDialog& browse, bool add) { browse.edit(add); }
inline void EDITCARTYPE(CodeTableDialog& browse, bool add) { browse.edit(add); }
inline void EDITSUBCON(CodeTableDialog& browse, bool add) { browse.edit(add); }
inline void EDITREPLIST(CodeTableDialog& browse, bool add) { browse.edit(add); }
inline void EDITUSERLIST(CodeTableDialog& browse, bool add) { browse.edit(add); }
inline void SEEKCOMPANY(CodeTableDialog& browse) { browse.search(); }
inline void SEEKPRODUCT(CodeTableDialog& browse) { browse.search(); }
inline void SEEKCARTYPE(CodeTableDialog& browse) { browse.search(); }
inline void SEEKSUBCON(CodeTableDialog& browse) { browse.search(); }
inline void SEEKREPLIST(CodeTableDialog& browse) { browse.search(); }
inline void SEEKUSERLIST(CodeTableDialog& browse) { browse.search(); }
inline void DELCOMPANY(CodeTableDialog& browse) { browse.toggleDeletion(); }
inline void DELPRODUCT(CodeTableDialog& browse) { browse.toggleDeletion(); }
inline void DELCARTYPE(CodeTableDialog& browse) { browse.toggleDeletion(); }
inline void DELSUBCON(CodeTableDialog& browse) { browse.toggleDeletion(); }
inline void DELREPLIST(CodeTableDialog& browse) { browse.toggleDeletion(); }
inline void DELUSERLIST(CodeTableDialog& browse) { browse.toggleDeletion(); }

}  // namespace quiln::masterdata
