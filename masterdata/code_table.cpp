/*
 * Drives a list screen over one code table: browsing, searching, marking for deletion, adding and
 * editing. In maintenance mode open() opens the table itself and close() releases it; in lookup
 * mode the screen borrows an area that is already open and selects the caller's area again at the
 * end. The methods share area_ and its record pointer, so open() must succeed before records are
 * touched, and a failed search, a code check or an abandoned edit puts the pointer back with
 * restore(). An edit begins with the snapshot from beginEdit and ends in finishEdit, which checks
 * the code again under a lock before writing.
 */
#include "masterdata/code_table.h"

#include <QList>
#include <QString>
#include <algorithm>

#include "core/program_context.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/access.h"
#include "data/vehicles.h"
#include "platform/ports/clock.h"
#include "platform/ports/sound.h"
#include "platform/ports/ui.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "runtime/text/number.h"
#include "runtime/text/tis620.h"

namespace quiln::masterdata {

// Filled by position, so the order must follow the members of CodeTableContext.
CodeTableContext codeTableContext(core::ProgramContext& p) {
  return {p.tables(),         p.sounds().sound(),    p.user(),
          p.settings().CDRV1, p.settings().CDRV2, p.settings().CTABLE,
          p.eventSound()};
}

namespace {

QString q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Changes a to z only: Thai letters lie above 0x7F in TIS-620 and pass through as they are, and no
// locale is consulted.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Empty text counts as blank too.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

using data::check;

}  // namespace

// Gives exactly width TIS-620 bytes, padded with blanks, or nothing when a character converts to 0
// or a control code or the text is too long. With width 5 and upper set, "ab1" becomes "AB1" and
// two blanks.
std::optional<std::string> fieldBytes(const QString& typed, size_t width, bool upper) {
  std::string out;
  for (char32_t cp : typed.toUcs4()) {
    unsigned char b = cp < 0x80 ? static_cast<unsigned char>(cp) : text::codePointToTis620(cp);
    if (b == 0 || b < 0x20) return std::nullopt;
    out.push_back(static_cast<char>(b));
  }
  if (out.size() > width) return std::nullopt;
  if (upper) out = upperAscii(out);
  out.resize(width, ' ');
  return out;
}

CodeTableScreen::CodeTableScreen(Member member, CodeTableContext& ctx, Mode mode)
    : texts_(describe(member, text::tis620ToUtf8(ctx.captionT))), ctx_(ctx), mode_(mode) {}

// Covers a screen that goes away without close(). The status is dropped here because an exception
// leaving a destructor ends the program. A borrowed area stays open for its owner.
CodeTableScreen::~CodeTableScreen() {
  if (mode_ == Mode::Maintenance && area_ && area_->used()) (void)area_->close();
}

void CodeTableScreen::select() { (void)ctx_.tables.workspace.select(area_->number()); }

// On success area_ is set and the pointer stands on the match for start, or on the first record
// when start is blank or not found.
bool CodeTableScreen::open(const std::string& start) {
  rdd::Workspace& ws = ctx_.tables.workspace;
  if (mode_ == Mode::Maintenance) {
    const std::string& folder = texts_.ownTable ? ctx_.dataFolder : ctx_.tableFolder;
    if (texts_.ownTable) {
      if (Status s = data::createVehicles(folder); !s) data::raiseTableError(s, "CREATE");
    }
    if (!data::OPEN(ctx_.tables, folder, texts_.table, "code", false, text::utf8ToTis620(texts_.displayName),
                    texts_.table)) {
      (void)ws.closeAll();
      return false;
    }
    // Relies on OPEN leaving the table it opened as the current area.
    area_ = &ws.current();
  } else {
    // Noted before select() below makes this table current, so that close() can go back to it.
    callerArea_ = ws.currentNumber();
    area_ = ws.find(texts_.table);
    if (!area_ || !area_->used()) {
      area_ = nullptr;
      return false;
    }
    select();
  }
  std::string prefix = start;
  while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
  bool found = false;
  if (!prefix.empty()) {
    auto r = area_->seek(prefix);
    if (!r) data::raiseTableError(r.status(), "DBSEEK");
    found = *r;
  }
  if (!found) check(area_->goTop(), "DBGOTOP");
  return true;
}

void CodeTableScreen::close() {
  if (mode_ == Mode::Maintenance) {
    if (area_ && area_->used()) check(area_->close(), "DBCLOSEAREA");
    // Keeps the destructor from touching an area that is already closed.
    area_ = nullptr;
  } else if (callerArea_ > 0) {
    (void)ctx_.tables.workspace.select(callerArea_);
  }
}

bool CodeTableScreen::canChange() const {
  return ctx_.user.hasRight(3) && (!texts_.needsRight9 || ctx_.user.hasRight(9));
}

uint32_t CodeTableScreen::recno() const { return area_->recno(); }
// At end of file there is no record to ask, so an empty table counts as not deleted.
bool CodeTableScreen::currentDeleted() const { return !area_->eof() && area_->deleted(); }

void CodeTableScreen::warnMarked(const std::string& title, const std::string& text) {
  ctx_.tables.ui.warning(q(text), q(title));
}

// True does not promise a record: at end of file currentDeleted is false and this passes.
bool CodeTableScreen::choose() {
  if (currentDeleted()) {
    warnMarked(texts_.chooseWarningTitle, texts_.chooseWarning);
    return false;
  }
  return true;
}

bool CodeTableScreen::enter() {
  if (mode_ != Mode::Lookup) return false;
  if (currentDeleted()) {
    warnMarked(common::kEnterWarningTitle, texts_.chooseWarning);
    return false;
  }
  return true;
}

// The order of the tests matters: a lookup closes whatever the record is, and in maintenance a
// marked record closes before rights are looked at.
CodeTableScreen::DoubleClick CodeTableScreen::doubleClick() const {
  if (mode_ == Mode::Lookup) return DoubleClick::Close;
  if (area_->eof()) return DoubleClick::Nothing;
  if (currentDeleted()) return DoubleClick::Close;
  return canChange() ? DoubleClick::Edit : DoubleClick::Nothing;
}

bool CodeTableScreen::editAllowed() {
  if (area_->eof()) return false;
  if (currentDeleted()) {
    warnMarked(texts_.editWarningTitle, common::kMarkedWarning);
    return false;
  }
  return true;
}

void CodeTableScreen::top() { check(area_->goTop(), "DBGOTOP"); }
void CodeTableScreen::bottom() { check(area_->goBottom(), "DBGOBOTTOM"); }

// End of file is not a record to go to, so it is made again by stepping past the last one. In an
// empty table goBottom is already there and the step is left out.
void CodeTableScreen::restore(uint32_t recno, bool eof) {
  if (eof || recno == 0) {
    check(area_->goBottom(), "DBGOBOTTOM");
    if (!area_->eof()) check(area_->skip(1), "DBSKIP");
  } else {
    check(area_->goTo(recno), "DBGOTO");
  }
}

// Looks from the record after the current one to the end, without wrapping round, so repeating a
// search goes on to the next match. A hit leaves the pointer on it; otherwise the warning comes
// and the pointer returns to where it was.
void CodeTableScreen::search() {
  std::optional<QString> typed =
      ctx_.tables.ui.inputLine(q(texts_.searchTitle), q(common::kSearchLabel), QString(), common::kSearchLength);
  if (!typed) return;
  const std::string wanted = upperAscii(text::trimBlanksBothEnds(text::utf8ToTis620(typed->toStdString())));
  const uint32_t remembered = area_->recno();
  const bool wasEof = area_->eof();
  const int codeField = area_->fieldIndex("CODE");
  const int nameField = area_->fieldIndex("NAME");
  // The empty text is in no record (as with xBase's $), not in every one.
  if (!wanted.empty()) {
    if (!area_->eof()) check(area_->skip(1), "DBSKIP");
    while (!area_->eof()) {
      // Joined without a separator, so a text can also match across the border between code and
      // name.
      std::string both = upperAscii(area_->get(codeField).text + area_->get(nameField).text);
      if (both.find(wanted) != std::string::npos) return;
      check(area_->skip(1), "DBSKIP");
    }
  }
  ctx_.tables.ui.warning(q(texts_.notFoundText), q(texts_.notFoundTitle));
  restore(remembered, wasEof);
}

// Only sets or clears the mark; the record stays in the table, and a second call can undo the
// first.
void CodeTableScreen::toggleDeletion() {
  if (area_->eof()) return;
  if (ctx_.eventSound) ctx_.eventSound(8);
  const bool marked = area_->deleted();
  if (!ctx_.tables.ui.question(q(marked ? texts_.unmarkQuestion : texts_.markQuestion), q(common::kConfirmTitle),
                               platform::DefaultButton::No))
    return;
  // REC_LOCK is given no area and works on the current one, so this table has to be selected
  // first.
  select();
  if (!data::REC_LOCK(ctx_.tables, 0)) return;
  check(area_->setDeleted(!area_->deleted()), "DBDELETE");
  check(area_->unlockAll(), "DBUNLOCK");
}

// Padded to the full width so that only a whole code matches: with a width of 5, "A1" is sought
// with three blanks and does not meet "A12". The seek moves the record pointer, so callers must
// reposition it.
bool CodeTableScreen::codeExists(const std::string& code) {
  std::string key = code;
  key.resize(fieldWidth("CODE"), ' ');
  auto r = area_->seek(key);
  if (!r) data::raiseTableError(r.status(), "DBSEEK");
  return *r;
}

// An unchanged code passes at once, since a seek would find the very record being edited. The
// pointer is back in place before the warning is shown.
bool CodeTableScreen::CODCHK(const std::string& oldCode, const std::string& newCode) {
  if (oldCode == newCode) return true;
  const uint32_t remembered = area_->recno();
  const bool wasEof = area_->eof();
  const bool exists = codeExists(newCode);
  restore(remembered, wasEof);
  if (!exists) return true;
  ctx_.sound.tone(900, 1);
  ctx_.tables.ui.warning(q(common::kDuplicateCode), q(common::kDuplicateTitle));
  return false;
}

// Gives the width as typed: a date takes 8 bytes in the file but is edited in the form of dtoc, so
// an empty date is measured instead. An unknown field gives 0.
size_t CodeTableScreen::fieldWidth(const std::string& field) const {
  int i = area_->fieldIndex(field);
  if (i < 0) return 0;
  const dbf::Field& f = area_->fields()[size_t(i)];
  return f.type == dbf::FieldType::Date ? text::dtoc(text::kEmptyDate).size() : f.width;
}

bool CodeTableScreen::nameAcceptable(const std::string& name) { return !blank(name); }

// Blank is allowed and is stored as the empty date. It is tested first because ctod also answers
// unreadable text with the empty date.
bool CodeTableScreen::dateAcceptable(const std::string& typed) {
  const std::string t = text::trimBlanksBothEnds(typed);
  return t.empty() || text::ctod(t) != text::kEmptyDate;
}

// Copies the record to text without locking it, so no lock is held while the user types. Its
// number and end-of-file state are kept for finishEdit to return to.
CodeTableScreen::Edit CodeTableScreen::beginEdit(bool add) {
  Edit e;
  e.add = add;
  e.remembered = area_->recno();
  e.rememberedEof = area_->eof();
  for (const EditField& f : texts_.fields) {
    const int i = area_->fieldIndex(f.field);
    std::string v;
    if (i >= 0 && !add && !area_->eof()) {
      dbf::Value value = area_->get(i);
      const dbf::Field& field = area_->fields()[size_t(i)];
      if (value.type == dbf::FieldType::Numeric) {
        v = text::trimBlanksBothEnds(dbf::formatNumber(value.number, field.width, field.decimals).value_or(""));
      } else if (value.type == dbf::FieldType::Date) {
        v = value.date == text::kEmptyDate ? std::string() : text::dtoc(value.date);
      } else {
        v = value.text;
      }
    } else if (i >= 0 && area_->fields()[size_t(i)].type == dbf::FieldType::Character) {
      // Character fields of a new record start as blanks of full width; numbers and dates start
      // empty.
      v.assign(fieldWidth(f.field), ' ');
    }
    // Pushed even when the table lacks the field, because storeFields matches values to fields by
    // position.
    e.values.push_back(std::move(v));
  }
  // The code must be the first field of texts_.fields; finishEdit takes it from there too.
  e.oldCode = e.values.empty() ? std::string() : e.values.front();
  return e;
}

// Writes to the current record, which the caller must already have locked or appended. Fields the
// table lacks are skipped.
bool CodeTableScreen::storeFields(const Edit& edit) {
  for (size_t n = 0; n < texts_.fields.size() && n < edit.values.size(); ++n) {
    const int i = area_->fieldIndex(texts_.fields[n].field);
    if (i < 0) continue;
    const dbf::Field& f = area_->fields()[size_t(i)];
    dbf::Value v;
    if (f.type == dbf::FieldType::Numeric) {
      v = dbf::Value::numeric(text::VAL(edit.values[n]), f.width, f.decimals);
    } else if (f.type == dbf::FieldType::Date) {
      const std::string typed = text::trimBlanksBothEnds(edit.values[n]);
      v = dbf::Value::ofDate(typed.empty() ? text::kEmptyDate : text::ctod(typed));
    } else {
      std::string text = edit.values[n];
      // Matches the upper-cased code that finishEdit looked up.
      if (texts_.fields[n].rule == EditField::Rule::Code) text = upperAscii(text);
      text.resize(f.width, ' ');
      v = dbf::Value::character(std::move(text));
    }
    check(area_->put(i, v), "REPLACE");
  }
  return true;
}

// Gives Stored once written and committed, Refused when the code is taken, and Nothing when the
// edit was cancelled, the code is blank or the record lock was not had.
CodeTableScreen::Stored CodeTableScreen::finishEdit(const Edit& edit, bool ok) {
  const std::string code = edit.values.empty() ? std::string() : upperAscii(edit.values.front());
  if (!ok || blank(code)) {
    restore(edit.remembered, edit.rememberedEof);
    return Stored::Nothing;
  }
  select();
  // A new record takes the checking path, as does a change from "A1" to "A2"; an edit that leaves
  // the code alone needs only a record lock.
  const bool codeChanged = edit.add || code != edit.oldCode;
  if (codeChanged) {
    // Another workstation may have stored the same code since CODCHK looked: look again with the
    // table locked, and append or change the record before the lock goes.
    (void)data::FIL_LOCK(ctx_.tables, 0);
    if (codeExists(code)) {
      // Unlocked before the warning, which waits for the user and would otherwise hold up other
      // workstations.
      check(area_->unlockAll(), "DBUNLOCK");
      restore(edit.remembered, edit.rememberedEof);
      ctx_.sound.tone(900, 1);
      ctx_.tables.ui.warning(q(common::kDuplicateCode), q(common::kDuplicateTitle));
      return Stored::Refused;
    }
    if (edit.add) {
      for (;;) {
        Status s = area_->append(false);
        if (s) break;
        // Only a lock conflict is tried again, after a pause and without limit; another failure is
        // raised.
        if (s.code() != ErrorCode::Locked) data::raiseTableError(s, "APPEND");
        ctx_.tables.clock.sleep(ctx_.tables.retryPause);
      }
    } else {
      // codeExists moved the pointer, so it goes back to the edited record. The table lock covers
      // that record.
      check(area_->goTo(edit.remembered), "DBGOTO");
    }
  } else {
    restore(edit.remembered, edit.rememberedEof);
    if (!data::REC_LOCK(ctx_.tables, 0)) return Stored::Nothing;
  }
  storeFields(edit);
  check(area_->unlockAll(), "DBUNLOCK");
  check(area_->commit(), "DBCOMMIT");
  return Stored::Stored;
}

}  // namespace quiln::masterdata
