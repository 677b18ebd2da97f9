/*
 * Puts modal dialogs in front of the housekeeping logic: editing settings, rebuilding indexes, and
 * backing up, restoring or purging tickets. The index and ticket functions close every table
 * before their dialog runs and call the logic only once the user has accepted or pressed start.
 * Those dialogs are stack objects, so their fields can still be read after exec returns. Settings
 * work the other way round: each keystroke goes straight to the SettingsEditor, and closing only
 * checks and stores. Text is converted between Qt's Unicode and the TIS-620 of the logic on the
 * way.
 */
#include "maintenance/ui/maintenance_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "maintenance/index_rebuild.h"
#include "maintenance/settings_editor.h"
#include "maintenance/ticket_archive.h"
#include "platform/ports/clock.h"
#include "platform/ports/ui.h"
#include "platform/qt/control_hooks.h"
#include "platform/text/tis620_text.h"

namespace quiln::maintenance {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

QDate toQDate(text::Date d) {
  const text::Ymd y = text::toYmd(d);
  return QDate(y.year, y.month, y.day);
}
text::Date fromQDate(const QDate& d) { return text::fromYmd(d.year(), d.month(), d.day()); }

QDateEdit* dateField(QWidget* parent, text::Date today, const char* name) {
  auto* e = new QDateEdit(toQDate(today), parent);
  e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  e->setCalendarPopup(true);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// A template field is typed over: the key's character replaces the one the editor names.
class Overtype : public QObject {
 public:
  // The edit is also the QObject parent, so the filter goes when its field goes and edit_ does not
  // dangle.
  Overtype(QLineEdit* edit, const SettingsField& field) : QObject(edit), edit_(edit), field_(field) {
    edit->installEventFilter(this);
  }
  // Does not swallow the key: it selects the character to be replaced, and the line edit's own
  // handling then types over that selection. Because one character goes as another comes, a field
  // already at its maximum length still takes the key.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys without a printable character (arrows, Backspace), Ctrl and Alt shortcuts, and a
    // selection the user made are left to normal editing, so typing over a marked stretch replaces
    // all of it.
    if (key->text().isEmpty() || !key->text()[0].isPrint() || edit_->hasSelectedText() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return false;
    // The position is worked out on TIS-620 bytes but used as a QString index. The two agree
    // because a Thai or ASCII character is one byte in TIS-620 and one QChar in Qt.
    const std::string text = platform::toTis620(edit_->text());
    if (auto at = SettingsEditor::overtypePosition(field_, text, size_t(edit_->cursorPosition())))
      edit_->setSelection(int(*at), 1);
    return false;
  }

 private:
  QLineEdit* edit_;
  SettingsField field_;
};

// The settings dialog: stores on every way of closing, once.
class SettingsDialog : public QDialog {
 public:
  SettingsDialog(QWidget* parent, SettingsEditor& editor) : QDialog(parent), editor_(editor) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(u("ส่วนการกำหนดค่าตัวแปรต่างๆ"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settingsPages"));
    for (const SettingsPage& page : SettingsEditor::pages()) {
      auto* w = new QWidget(tabs);
      auto* form = new QFormLayout(w);
      for (const SettingsField& f : page.fields) {
        auto* edit = new QLineEdit(platform::fromTis620(editor.value(f.variable)), w);
        // The handlers below run long after this loop pass, so they capture their own copy of the
        // name.
        const std::string variable = f.variable;
        edit->setObjectName(QString::fromLatin1(f.variable));
        edit->setMaxLength(f.width);
        edit->setReadOnly(f.readOnly);
        edit->setCursorPosition(0);
        // Room for at most 35 average characters: a field of width 60 gets 35 and scrolls, one of
        // width 8 gets 8.
        edit->setMinimumWidth(std::min(f.width, 35) * edit->fontMetrics().averageCharWidth() + 12);
        // The editor may hold something other than what was typed, so its answer is written back
        // into the field. textEdited fires for the user's edits but not for setText, so the
        // write-back does not call this handler again.
        connect(edit, &QLineEdit::textEdited, this, [this, edit, variable](const QString& typed) {
          const int cursor = edit->cursorPosition();
          const QString held = platform::fromTis620(editor_.setValue(variable, platform::toTis620(typed)));
          if (held != typed) {
            edit->setText(held);
            // setText moves the cursor to the end, so it is put back, limited to the held text:
            // cursor 5 with a held text of 3 characters becomes 3.
            edit->setCursorPosition(std::min(cursor, static_cast<int>(held.size())));
          }
        });
        new Overtype(edit, f);
        platform::onLeaving(edit, [this, edit, variable] {
          // The focus is taken back through a zero timer, once the focus change now under way has
          // finished. The edit is the timer's context, so nothing runs if the field is gone by
          // then.
          if (!SettingsEditor::valid(variable, editor_.value(variable)))
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        });
        auto* label = new QLabel(QString::fromUtf8(f.label), w);
        label->setBuddy(edit);
        form->addRow(label, edit);
        edits_.push_back({edit, variable});
      }
      tabs->addTab(w, QString::fromUtf8(page.title));
    }
    layout->addWidget(tabs);
    auto* ok = new QPushButton(u("&ตกลง"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
  }

  // The button, Escape and the window's close box all end here, which makes it the one gate for
  // closing. Returning without QDialog::done leaves the dialog open.
  void done(int r) override {
    // A field whose rule fails keeps the focus, whichever way the dialog is being closed.
    for (auto& [edit, variable] : edits_) {
      if (!SettingsEditor::valid(variable, editor_.value(variable))) {
        // The page is the edit's direct parent. It is brought to the front so that the user sees
        // which field holds the dialog open.
        QWidget* page = edit->parentWidget();
        if (auto* tabs = findChild<QTabWidget*>()) tabs->setCurrentWidget(page);
        edit->setFocus();
        return;
      }
    }
    if (!stored_) {
      // Set before close is called, so that a second done, even one arriving while close still
      // runs, does not store again.
      stored_ = true;
      editor_.close();
    }
    QDialog::done(r);
  }

 private:
  SettingsEditor& editor_;
  // Kept in page and field order, so done stops at the first failing field as the user reads them.
  std::vector<std::pair<QLineEdit*, std::string>> edits_;
  bool stored_ = false;
};

// Two dates preset to today and, for the backup, the name of the pair.
class RangeDialog : public QDialog {
 public:
  // Without withName, name_ stays null; the OK handler and name() both test for that.
  RangeDialog(QWidget* parent, const QString& title, text::Date today, bool withName, const QFont& font)
      : QDialog(parent) {
    setWindowTitle(title);
    setFont(font);
    auto* form = new QFormLayout(this);
    from_ = dateField(this, today, "fromDate");
    to_ = dateField(this, today, "toDate");
    form->addRow(u("เ&ริ่มต้น"), from_);
    form->addRow(u("&จนถึง"), to_);
    if (withName) {
      name_ = nameField(this);
      form->addRow(u("&แฟ้ม"), name_);
    }
    form->addRow(buttons());
  }

  // Being static, it also serves FGRESTORE, which has no RangeDialog.
  static QLineEdit* nameField(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("nameEdit"));
    e->setMaxLength(7);
    // A full stop, a slash or a blank would put the pair elsewhere: refused as typed.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^./\\\\: ]{0,7}")), e));
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      if (t != t.toUpper()) e->setText(t.toUpper());
    });
    return e;
  }

  QWidget* buttons() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    auto* ok = new QPushButton(u("&ตกลง"), row);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(u("&ยกเลิก"), row);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    h->addWidget(ok);
    h->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, [this] {
      // Reaches accept only with a name that backupName takes, or when the dialog has no name
      // field.
      if (name_ && !backupName(platform::toTis620(name_->text()))) {
        QApplication::beep();
        name_->setFocus();
        return;
      }
      accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return row;
  }

  text::Date from() const { return fromQDate(from_->date()); }
  text::Date to() const { return fromQDate(to_->date()); }
  // After an accepted dialog backupName has already passed this text, so the empty fallback then
  // means there is no name field.
  std::string name() const { return name_ ? backupName(platform::toTis620(name_->text())).value_or("") : ""; }

 private:
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QLineEdit* name_ = nullptr;
};

}  // namespace

void showSettingsDialog(QWidget* parent, SettingsEditor& editor, const QFont& font) {
  SettingsDialog dialog(parent, editor);
  dialog.setFont(font);
  dialog.exec();
}

void FGINDEX(QWidget* parent, IndexRebuild& rebuild, const std::string& ctableTis620, const QFont& font) {
  closeAll(rebuild.hk.tables.workspace);
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("indexDialog"));
  dialog.setWindowTitle(u("การบำรุงรักษาแฟ้มข้อมูล"));
  dialog.setFont(font);
  rebuild.hk.sound(5);
  auto* layout = new QVBoxLayout(&dialog);
  // Box i stands for element i of the array given to FGINDEX2. Captions, object names (box1 to
  // box7) and flags share this order, so they must change together.
  std::array<QCheckBox*, 7> boxes{};
  const auto captions = rebuildBoxCaptions(ctableTis620);
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = new QCheckBox(captions[i], &dialog);
    boxes[i]->setChecked(true);
    boxes[i]->setObjectName(QStringLiteral("box%1").arg(i + 1));
    layout->addWidget(boxes[i]);
  }
  auto* status = new QLabel(u("ส่วนบำรุงรักษาแฟ้ม"), &dialog);
  status->setObjectName(QStringLiteral("statusLabel"));
  status->setAlignment(Qt::AlignCenter);
  status->setAutoFillBackground(true);
  status->setStyleSheet(QStringLiteral("color: white; background: blue;"));
  layout->addWidget(status);
  auto* row = new QHBoxLayout;
  auto* start = new QPushButton(u("เ&ริ่ม"), &dialog);
  start->setObjectName(QStringLiteral("startButton"));
  auto* cancel = new QPushButton(u("&ยกเลิก"), &dialog);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  row->addWidget(start);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Locals are captured by reference; exec below keeps them alive for as long as the button can be
  // clicked.
  QObject::connect(start, &QPushButton::clicked, &dialog, [&] {
    std::array<bool, 7> checked{};
    for (size_t i = 0; i < boxes.size(); ++i) checked[i] = boxes[i]->isChecked();
    // The rebuild runs inside this click handler, before control returns to the event loop, so
    // setText alone might not show in time; repaint draws each message at once.
    rebuild.status = [status](const QString& s) {
      status->setText(s);
      status->repaint();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    rebuild.FGINDEX2(checked);
    QApplication::restoreOverrideCursor();
    // rebuild belongs to the caller and outlives the label this callback points to, so the
    // callback is cleared before the dialog goes.
    rebuild.status = {};
    dialog.accept();
  });
  dialog.exec();
}

// Both dates start as today, so a user who fills in only the name backs up today's tickets.
void FGBACKUP(QWidget* parent, Housekeeping& hk, const QFont& font) {
  closeAll(hk.tables.workspace);
  RangeDialog dialog(parent, u("  ส่วนทำสำเนาข้อมูล"), hk.tables.clock.today(), true, font);
  dialog.setObjectName(QStringLiteral("backupDialog"));
  if (dialog.exec() != QDialog::Accepted) return;
  backupTickets(hk, dialog.from(), dialog.to(), dialog.name());
}

void FGRESTORE(QWidget* parent, Housekeeping& hk, const QFont& font) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("restoreDialog"));
  dialog.setWindowTitle(u("  อ่านข้อมูลการชั่ง"));
  dialog.setFont(font);
  auto* form = new QFormLayout(&dialog);
  QLineEdit* name = RangeDialog::nameField(&dialog);
  form->addRow(u("&ชื่อแฟ้ม"), name);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(u("&ตกลง"), &dialog);
  ok->setObjectName(QStringLiteral("okButton"));
  auto* cancel = new QPushButton(u("&ยกเลิก"), &dialog);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  row->addWidget(ok);
  row->addWidget(cancel);
  form->addRow(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    if (!backupName(platform::toTis620(name->text()))) {
      QApplication::beep();
      name->setFocus();
      return;
    }
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  closeAll(hk.tables.workspace);
  if (dialog.exec() != QDialog::Accepted) return;
  // OK accepted only after backupName gave a value for this same text, so there is one to
  // dereference.
  restoreTickets(hk, *backupName(platform::toTis620(name->text())));
}

// Asks before and after the range is chosen, with No as the default both times. A refusal or a
// cancelled dialog ends it with nothing deleted, though the tables stay closed. purgeTickets
// leaves the asking to its caller, so both questions must stay in front of it.
void FGDELETE(QWidget* parent, Housekeeping& hk, const QFont& font) {
  closeAll(hk.tables.workspace);
  platform::Ui& ui = hk.tables.ui;
  hk.sound(8);
  if (!ui.question(u("คุณต้องการลบข้อมูล !"), u("ส่วนสั่งลบข้อมูล"), platform::DefaultButton::No)) return;
  RangeDialog dialog(parent, u("ส่วนการลบข้อมูลการชั่ง"), hk.tables.clock.today(), false, font);
  dialog.setObjectName(QStringLiteral("purgeDialog"));
  if (dialog.exec() != QDialog::Accepted) return;
  hk.sound(8);
  if (!ui.question(u("คุณยืนยันการสั่งลบข้อมูล !"), u("ส่วนสั่งลบข้อมูล"), platform::DefaultButton::No)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  purgeTickets(hk, dialog.from(), dialog.to());
  QApplication::restoreOverrideCursor();
}

}  // namespace quiln::maintenance
