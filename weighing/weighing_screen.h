#pragma once
// PROCESS, the weighing screen's logic: the ticket on display (PRODISP), moving through tickets,
// the header entry and its save (PROEDIT, PROGETU, PROGETC, CONSEC, INDENT), the deletion mark
// (PRODEL), the line dialog's logic (PRODTEDIT, PRODTDEL, the weigh buttons) and the forward search
// (PROCSEEKS). No widgets: the dialogs it opens are reached through the small interfaces below, the
// print runs through TicketPrinter, the weights through WeightReader.
//
// The screen variables (cTicket ... lExit) and, while the line dialog runs, the line variables
// (cdItem ... cdNet) are members bound by name in the expression environment, so that [Condition]
// expressions and print templates read them. Texts are TIS-620 bytes.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/code_picker.h"
#include "runtime/text/date.h"
#include "weighing/conditions.h"
#include "runtime/rdd/key_positions.h"
#include "weighing/screen_variables.h"

namespace quiln::core {
class ProgramSession;
class EventSounds;
struct Settings;
struct CurrentUser;
}  // namespace quiln::core
namespace quiln::platform {
class Ui;
class Sound;
}  // namespace quiln::platform
namespace quiln::rdd {
class WorkArea;
}
namespace quiln::data {
class OnSiteHold;
struct OnSiteRow;
}  // namespace quiln::data

namespace quiln::weighing {

class WeightReader;
class TicketPrinter;
class WeighingScreen;
class OnSiteList;

struct LineVars {
  std::string cdItem, cdProduct, cdProName, cdRemark1, cdRemark2;
  double cdTare = 0, cdGross = 0, cdNet = 0;
};

enum class Mode { Browsing, NewEntry, HeaderEdit };
enum class LineDialogEnd { Save, SaveAndPrint, Cancel };

// The line dialog: shows the line variables, lets the operator edit and weigh them through the
// screen, and tells how it was closed.
class LineDialogRunner {
 public:
  virtual ~LineDialogRunner() = default;
  virtual LineDialogEnd run(WeighingScreen& screen, bool isNew) = 0;
};

// The search list (PROCSEEK): moves Head's cursor as the operator chooses.
class SearchRunner {
 public:
  virtual ~SearchRunner() = default;
  virtual void run(WeighingScreen& screen) = 0;
};

// The list of trucks on site: the index of the entry chosen, nothing when closed without a choice.
class OnSiteRunner {
 public:
  virtual ~OnSiteRunner() = default;
  virtual std::optional<size_t> run(WeighingScreen& screen, const OnSiteList& list) = 0;
};

struct ScreenServices {
  core::ProgramSession& session;
  core::Settings& settings;
  core::CurrentUser& user;
  platform::Ui& ui;
  platform::Sound& sound;
  core::EventSounds& sounds;
  CodePicker& picker;
  WeightReader& reader;
  TicketPrinter& printer;
};

// The thirteen image buttons, left to right.
enum class ImageButton { Prev = 1, Next, Top, Bottom, New, Edit, Delete, AddLine, EditLine, DeleteLine, Search,
                         Print, Door };

class WeighingScreen {
 public:
  explicit WeighingScreen(ScreenServices services);
  ~WeighingScreen();
  WeighingScreen(const WeighingScreen&) = delete;
  WeighingScreen& operator=(const WeighingScreen&) = delete;

  void setLineDialog(LineDialogRunner* runner) { lineDialog_ = runner; }
  void setSearch(SearchRunner* runner) { search_ = runner; }
  void setOnSiteList(OnSiteRunner* runner) { onSite_ = runner; }
  // Told after anything the fields, totals, status or grid show may have changed.
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  // PROCESS steps 1-2: closes every table, opens the screen's tables with their relations, shows
  // the latest ticket. False (tables closed again) when a table cannot be opened.
  bool open();
  // The end of the screen: closes every table and releases the variables.
  void close();
  bool canClose() const { return vars_.lExit; }

  ScreenVars& vars() { return vars_; }
  LineVars& line() { return line_; }
  Mode mode() const { return mode_; }
  const core::Settings& settings() const;
  Conditions& conditions() { return conditions_; }
  rdd::WorkArea& head();
  rdd::WorkArea& detail();

  // The image buttons: the right is tested first, on every press (right click: print form 2).
  void press(ImageButton button, bool rightClick = false);
  // Enabled states of the Part's table.
  bool fieldEnabled(const std::string& variable) const;
  bool imageButtonsEnabled() const { return mode_ == Mode::Browsing; }
  bool gridEnabled() const { return mode_ == Mode::Browsing; }
  // The field that should take the focus after the last operation ("" for none).
  const std::string& focusField() const { return focus_; }
  std::string takeFocusField() { return std::exchange(focus_, {}); }

  void PRODISP(bool keepLine = false);
  void PRONEXT();
  void PROPREV();
  void PROTOP();
  void PROBOTTOM();
  void PROEDIT(bool isNew);
  // PROGETU: in a header edit the number must be digits, not blank, and no other ticket's.
  void PROGETU();
  void PROGETC();
  void PRODEL();
  // Nothing when the counter cannot be had (the mended fault: never a shared "0000000000").
  std::optional<std::string> CONSEC(char mode);
  std::string INDENT();
  // Leaving a code field of the header: the look-up, the focus to the next field, PCOND(0).
  void leaveCodeField(CodeKind kind);
  void leaveRemarkField(int n) { conditions_.PCOND(n); notify(); }
  // The number field's rule on leaving: it must not be blank.
  bool ticketFieldAccepts() const;

  // The line dialog and its parts.
  void PRODTEDIT(bool isNew = false);
  void PRODTDEL();
  bool tareEditable() const;
  bool grossEditable() const;
  // On an existing line the weigh buttons need [Misc] Update "2"; with [Misc] TwoPass "Y" the
  // button of the one weight the line still lacks is on without it.
  bool tareButtonEnabled(bool isNew) const;
  bool grossButtonEnabled(bool isNew) const;
  // [Misc] TwoPass "Y": lines weighed once wait for their second weighing in the OnSite table.
  bool twoPass() const;
  // A weigh button: READW(n), then MACTARE after a total; cdNet follows.
  void weigh(int n);
  // The line dialog's "store the tare for this plate": the line's tare and today's date stored for
  // the ticket's plate (the field [Misc] PlateField names) among the vehicles, under the code
  // tables' right (3). Told when there is no plate or no tare; asked before another stored tare is
  // replaced. True when stored.
  bool canStoreTare() const;
  bool storeTare();
  // The weigh buttons make up their readings (no live scale): the line dialog says so.
  bool simulatedWeights() const;
  void leaveProductField();
  void leaveWeightField() { line_.cdNet = line_.cdGross - line_.cdTare; }
  // The right click on a line.
  void printLine();

  // The search list.
  void PROCSEEK();
  bool PROCSEEKS(const std::string& text);
  // The search line of the current Head record.
  std::string searchLine();
  // The position of the current Head record in index order (1-based; 0 at the end of the table)
  // when the caller knows it (a list row), so the status line need not count.
  void knowPosition(uint64_t position);
  // The position of the current Head record in index order, 0 at the end of the table.
  uint64_t position() { return headPosition(); }

  // The trucks on site ([Misc] TwoPass "Y", while browsing). The line chosen becomes the grid's line
  // of the current ticket and opens in the line dialog as by the edit-line button (right 7): the
  // operator without it sees the ticket and the refusal.
  bool onSiteEnabled() const { return twoPass() && mode_ == Mode::Browsing; }
  void trucksOnSite();
  // Makes the ticket with this link key current and its line with this RECORD the grid's line;
  // false (nothing moved) when either is gone.
  bool showLine(const std::string& indent, const std::string& record);

  // The rights refusal and the limit message (shown by press()).
  bool allowed(int right);

 private:
  void notify();
  void bindVariables();
  void unbindVariables();
  void bindLineVariables();
  void unbindLineVariables();
  void selectHead();
  void setHeadRelations();
  void selectDetail();
  // Lock or append on the selected table (named at the call), without limit; the window shows the
  // wait through os::WaitObserver.
  void lockCurrent(const char* table);
  void appendCurrent(const char* table);
  void markLines(bool mark);
  uint64_t headPosition();
  void setPositionAfterMove(uint32_t from, int64_t delta);
  void tone(double hz) const;
  // Another Head record holds this number (marked ones too).
  bool ticketTaken(const std::string& number);
  void auditHeader();
  // False when another workstation changed the line's weights since the dialog opened (TwoPass):
  // the operator is told and nothing is written.
  bool saveLine(bool isNew);
  // The OnSite row the current Detail line should have now (stamped with this moment).
  std::optional<data::OnSiteRow> onSiteRow();
  // Makes the rows of every line of the current ticket agree with them.
  void syncOnSite(data::OnSiteHold& hold);
  void writeHeadTotals();
  // Where the forward search goes: walk the index, or go to recno (0: nothing found).
  struct NextMatch {
    bool walk = true;
    uint32_t recno = 0;
  };
  NextMatch nextMatchInFileOrder(const std::string& text, uint32_t from);
  void correctHeadTotals();
  void toNoTicket();

  ScreenServices s_;
  Conditions conditions_;
  ScreenVars vars_;
  LineVars line_;
  Mode mode_ = Mode::Browsing;
  std::string focus_;
  LineDialogRunner* lineDialog_ = nullptr;
  SearchRunner* search_ = nullptr;
  OnSiteRunner* onSite_ = nullptr;
  std::function<void()> changed_;
  bool bound_ = false, lineBound_ = false;
  // The weights of the existing line the dialog was opened on (0 and 0 for a new line).
  double openedGross_ = 0, openedTare_ = 0;
  // Head's positions in index order, with the last one known.
  rdd::KeyPositions positions_;
};

// "ข้อมูล 12/340 (3)".
std::string recordStatus(uint64_t position, uint64_t count, int lines);

}  // namespace quiln::weighing
