/*
 * Builds the weighing window and carries input to WeighingScreen and its state back. Typed text
 * goes into the screen's variables through typed(), leaving a field runs the screen's handling
 * through leaving(), and the image buttons go through pressed(). Afterwards refresh() redraws
 * fields, totals, grid and enabled states from the screen, which can also ask for this itself
 * through the callback set at the end of the constructor. The flags refreshing_ and leaving_ keep
 * the window's own updates and focus moves from being taken for user input.
 */
#include "weighing/ui/weighing_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/event_sounds.h"
#include "core/settings.h"
#include "platform/ports/sound.h"
#include "platform/qt/control_hooks.h"
#include "platform/text/tis620_text.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/date.h"
#include "weighing/entry_text.h"
#include "data/access.h"
#include "platform/grid/area_model.h"
#include "weighing/ui/entry_fields.h"

namespace quiln::weighing {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }


QString weight(double v, const std::string& picture) { return QString::fromLatin1(showWeight(v, picture).c_str()); }

// One image button: the code sent to the screen, the bitmap's file name in the bitmaps folder, the
// UTF-8 tooltip and the Qt object name.
struct ImageSpec {
  ImageButton button;
  const char* file;
  const char* tip;
  const char* name;
};
// The order counts: images_ is filled in this order, and refresh() and showEvent() reach the "new"
// button as images_[4]. Putting an entry before it would send the focus to another button.
const ImageSpec kImages[] = {
    {ImageButton::Prev, "prev.bmp", "บัตรชั่งก่อนหน้านี้", "prevButton"},
    {ImageButton::Next, "next.bmp", "บัตรชั่งใบถัดไป", "nextButton"},
    {ImageButton::Top, "top.bmp", "บัตรชั่งใบแรกสุด", "topButton"},
    {ImageButton::Bottom, "bottom.bmp", "บัตรชั่งใบหลังสุด", "bottomButton"},
    {ImageButton::New, "new.bmp", "เริ่มบันทึกการชั่ง", "newButton"},
    {ImageButton::Edit, "config.bmp", "แก้ไขข้อมูลบัตรชั่ง", "editButton"},
    {ImageButton::Delete, "del.bmp", "สั่งลบบัตรชั่งนี้", "deleteButton"},
    {ImageButton::AddLine, "add.bmp", "เพิ่มรายการ", "addLineButton"},
    {ImageButton::EditLine, "edit.bmp", "แก้ไขรายการ", "editLineButton"},
    {ImageButton::DeleteLine, "subtract.bmp", "ลบรายการ", "deleteLineButton"},
    {ImageButton::Search, "inspsma.bmp", "ค้นหาบัตรชั่ง", "searchButton"},
    {ImageButton::Print, "report.bmp", "พิมพ์บัตรชั่ง", "printButton"},
    {ImageButton::Door, "door.bmp", "ออกจากการชั่ง", "doorButton"},
};

}  // namespace

// The screen and both sound objects are held by reference and must outlive the window. The fields
// have to be in fields_ before the loop that connects them, and every widget has to exist before
// the refresh() at the end.
WeighingDialog::WeighingDialog(WeighingScreen& screen, platform::Sound& sound, core::EventSounds& sounds,
                               QWidget* parent)
    : QDialog(parent), screen_(screen), sound_(sound), sounds_(sounds) {
  setObjectName(QStringLiteral("weighingDialog"));
  setWindowTitle(u("  ส่วนบันทึกการชั่งน้ำหนัก"));
  const core::Settings& st = screen.settings();
  auto refuse = [this] { refused(); };

  auto* form = new QGridLayout;
  int row = 0;
  // caption() and add() both read row by reference, so each ++row below moves the label and the
  // fields together.
  auto caption = [&](const QString& text) { form->addWidget(new QLabel(text, this), row, 0); };
  auto add = [&](const char* name, QLineEdit* f, int column, int span = 1) {
    fields_[name] = f;
    form->addWidget(f, row, column, 1, span);
  };
  caption(u("เลขที่"));
  add("cTicket", digitField(this, "cTicket", 10, refuse), 1);
  ++row;
  caption(u("วันที่/เวลา"));
  add("cDate", textField(this, "cDate", 10, false, refuse), 1);
  add("cTime", textField(this, "cTime", 8, false, refuse), 2);
  ++row;
  // Each code field sits in column 1 with its name field beside it over columns 2 and 3. The
  // caption of the third pair comes from the settings.
  const std::pair<const char*, const char*> codes[] = {{"cCarType", "cCarName"}, {"cCompany", "cComName"}, {"cSubcon", "cSubName"}};
  const QString codeCaptions[] = {u("ประเภท"), u("บริษัท"), platform::fromTis620(st.CTABLE)};
  for (int i = 0; i < 3; ++i) {
    caption(codeCaptions[i]);
    add(codes[i].first, textField(this, codes[i].first, 10, true, refuse), 1);
    add(codes[i].second, textField(this, codes[i].second, 50, false, refuse), 2, 2);
    ++row;
  }
  const QString remarkCaptions[] = {platform::fromTis620(st.CRMK1), platform::fromTis620(st.CRMK2),
                                    platform::fromTis620(st.CRMK3)};
  const char* remarks[] = {"cRemark1", "cRemark2", "cRemark3"};
  for (int i = 0; i < 3; ++i) {
    caption(remarkCaptions[i]);
    add(remarks[i], textField(this, remarks[i], 40, false, refuse), 1, 2);
    ++row;
  }
  recStat_ = new QLabel(this);
  recStat_->setObjectName(QStringLiteral("cRecStat"));
  disStat_ = new QLabel(this);
  disStat_->setObjectName(QStringLiteral("cDisStat"));
  disStat_->setStyleSheet(QStringLiteral("color: red"));
  // Here row is one past the last remark line. With the ticket on row 0, date and time on 1, codes
  // on 2 to 4 and remarks on 5 to 7, row is 8, so the two labels land on rows 5 and 6. Column 3 is
  // free there because the remark fields span only columns 1 and 2.
  form->addWidget(recStat_, row - 3, 3);
  form->addWidget(disStat_, row - 2, 3);

  for (auto& [name, f] : fields_) {
    // The handlers keep this pointer into the map's key. It stays valid because a std::map does
    // not move its nodes and no entry is removed from fields_.
    const char* variable = name.c_str();
    // The field's maximum length serves as the fixed width to which typed() pads the variable.
    const size_t width = size_t(f->maxLength());
    connect(f, &QLineEdit::textEdited, this, [this, variable, width](const QString& t) { typed(variable, t, width); });
    platform::onLeaving(f, [this, variable] { leaving(variable); });
  }

  // The line grid: the current ticket's lines.
  const std::string picture = st.CWFORMAT;
  rdd::Workspace& ws = screen.head().workspace();
  // The name column reads whatever record is current in Product while a line is drawn, so it
  // depends on that area following the detail area. With no such area, or with it at end of file,
  // the cell is blank.
  rdd::WorkArea* product = ws.find("Product");
  auto textField_ = [](const char* f) {
    return [f](rdd::WorkArea& a) { return platform::fromTis620Field(a.get(f).value().text); };
  };
  std::vector<platform::AreaColumn> columns = {
      {u("   ลำดับ"), 60, Qt::AlignLeft | Qt::AlignVCenter, textField_("ITEM")},
      {u("    รายการ"), 140, Qt::AlignLeft | Qt::AlignVCenter,
       [product](rdd::WorkArea&) { return product && !product->eof() ? platform::fromTis620Field(product->get("NAME").value().text) : QString(); }},
      {u("   ") + platform::fromTis620(st.CRMK4), 140, Qt::AlignLeft | Qt::AlignVCenter, textField_("REMARK1")},
      {QStringLiteral("Gross  "), 100, Qt::AlignRight | Qt::AlignVCenter,
       [picture](rdd::WorkArea& a) { return weight(a.get("GROSS").value().number, picture); }},
      {QStringLiteral("Tare  "), 100, Qt::AlignRight | Qt::AlignVCenter,
       [picture](rdd::WorkArea& a) { return weight(a.get("TARE").value().number, picture); }},
      {QStringLiteral("Net  "), 100, Qt::AlignRight | Qt::AlignVCenter,
       [picture](rdd::WorkArea& a) { return weight(a.get("GROSS").value().number - a.get("TARE").value().number, picture); }},
  };
  // The window owns the model, which must live on after the constructor because the grid and
  // refresh() keep using it.
  lineModel_ = new platform::AreaModel(screen.detail(), columns, data::raiseTableError,
                                      platform::AreaModel::Rows::Scope, this);
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("lineGrid"));
  grid_->setModel(lineModel_);
  grid_->setItemDelegate(new platform::RowColours(grid_));
  for (size_t i = 0; i < columns.size(); ++i) grid_->setColumnWidth(int(i), columns[i].width);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->setStyleSheet(QStringLiteral(
      "QTableView { background: rgb(192,192,192); gridline-color: black; }"
      "QHeaderView::section { background: red; color: white; }"));
  // refresh() selects a row itself; the flag keeps that from moving the detail area a second time.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (!refreshing_ && i.isValid()) lineModel_->moveTo(i.row());
  });
  // Taking the button's path means a double click is also ignored while the image buttons are
  // disabled.
  connect(grid_, &QTableView::doubleClicked, this, [this] { pressed(ImageButton::EditLine); });
  // A right click does not depend on the selected row: the line under the mouse is made current
  // first, and printLine() is called after that. Clicks on empty space do nothing.
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const QModelIndex i = grid_->indexAt(p);
    if (!i.isValid() || !screen_.gridEnabled()) return;
    lineModel_->moveTo(i.row());
    screen_.printLine();
  });

  // Totals, save and cancel.
  auto* totals = new QHBoxLayout;
  // The totals are never typed into; refresh() fills them from the screen's variables.
  auto total = [&](const char* name) {
    auto* f = new QLineEdit(this);
    f->setObjectName(QString::fromLatin1(name));
    f->setAlignment(Qt::AlignRight);
    setEditable(f, false);
    totals->addWidget(f);
    return f;
  };
  totals->addStretch();
  gross_ = total("cGross");
  tare_ = total("cTare");
  net_ = total("cNet");
  save_ = new QPushButton(u("&บันทึก"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setToolTip(u("บันทึกข้อมูลการชั่ง"));
  cancel_ = new QPushButton(u("&ยกเลิก"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setToolTip(u("ไม่บันทึกข้อมูล"));
  cancel_->setFocusPolicy(Qt::NoFocus);  // cancelling does not validate the field being left
  // With auto default on, Enter in a field could press save or cancel.
  save_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  totals->addWidget(save_);
  totals->addWidget(cancel_);
  connect(save_, &QPushButton::clicked, this, [this] {
    screen_.PROGETU();
    refresh();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    sounds_.TSOUND(11);
    screen_.PROGETC();
    refresh();
  });

  // The image buttons.
  auto* bar = new QHBoxLayout;
  for (const ImageSpec& spec : kImages) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(spec.name));
    b->setToolTip(u(spec.tip));
    // The icon path is the CDRV1 setting, "bitmaps/" and the file name, passed through
    // os::locate() before Qt loads it.
    b->setIcon(QIcon(QString::fromLocal8Bit(os::locate(st.CDRV1 + "bitmaps/" + spec.file))));
    b->setIconSize(QSize(28, 28));
    b->setCursor(Qt::PointingHandCursor);
    // TabFocus also means that a mouse click leaves the focus where it was.
    b->setFocusPolicy(Qt::TabFocus);  // reachable from the keyboard, Space presses
    const ImageButton which = spec.button;
    connect(b, &QToolButton::clicked, this, [this, which] { pressed(which); });
    // Only the print button tells a right click from a left one, by passing true as rightClick.
    if (which == ImageButton::Print) {
      b->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(b, &QWidget::customContextMenuRequested, this, [this] { pressed(ImageButton::Print, true); });
    }
    images_.push_back(b);
    bar->addWidget(b);
  }
  bar->addStretch();
  // Trucks waiting for their second weighing ([Misc] TwoPass): by Alt+ร or F2.
  onSite_ = new QPushButton(u("&รถในลาน (F2)"), this);
  onSite_->setObjectName(QStringLiteral("onSiteButton"));
  onSite_->setToolTip(u("รายการรถที่รอชั่งครั้งที่สอง"));
  onSite_->setAutoDefault(false);
  onSite_->setFocusPolicy(Qt::TabFocus);
  connect(onSite_, &QPushButton::clicked, this, [this] { trucksOnSite(); });
  // The shortcut does not depend on the button being enabled, so trucksOnSite() asks the screen
  // itself whether the list may be opened.
  connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, [this] { trucksOnSite(); });
  bar->addWidget(onSite_);

  messageBar_ = new QLabel(this);
  messageBar_->setObjectName(QStringLiteral("messageBar"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(grid_, 1);
  layout->addLayout(totals);
  layout->addLayout(bar);
  layout->addWidget(messageBar_);
  resize(780, 560);
  // Set only now, because a call from the screen runs refresh(), which uses nearly every widget
  // built above.
  screen_.setChanged([this] { refresh(); });
  refresh();
}

// The callback holds this window's pointer. Left in place, the next change on the screen would
// call into a destroyed window.
WeighingDialog::~WeighingDialog() { screen_.setChanged({}); }

void WeighingDialog::refused() { sound_.tone(900, 1); }

// Copies each edit into the screen's variable at once, so the screen has the text before the field
// is left. Only the seven fields in the list are written. Text typed in another one is dropped,
// and the next refresh() puts the variable's value back.
void WeighingDialog::typed(const char* variable, const QString& text, size_t width) {
  ScreenVars& v = screen_.vars();
  std::string* target = nullptr;
  const std::string name = variable;
  for (auto [n, p] : {std::pair{"cTicket", &v.cTicket}, {"cCarType", &v.cCarType}, {"cCompany", &v.cCompany},
                      {"cSubcon", &v.cSubcon}, {"cRemark1", &v.cRemark1}, {"cRemark2", &v.cRemark2},
                      {"cRemark3", &v.cRemark3}})
    if (name == n) target = p;
  if (!target) return;
  std::string value = platform::toTis620(text);
  // The variables are kept at full field width: "AB" in a field of 10 is stored with 8 spaces
  // after it. TIS-620 uses one byte per character, so the field's length in characters also serves
  // as the length in bytes.
  if (value.size() < width) value.append(width - value.size(), ' ');
  *target = value;
}

// Runs the screen's work for the field being left. It does nothing during a refresh, inside
// another leaving() call or for a field the screen has disabled, because a focus change then is
// not the end of an entry.
void WeighingDialog::leaving(const char* variable) {
  if (refreshing_ || leaving_ || !screen_.fieldEnabled(variable)) return;
  leaving_ = true;
  const std::string name = variable;
  if (name == "cTicket" && !screen_.ticketFieldAccepts()) {
    refused();
    QLineEdit* f = field("cTicket");
    // The focus change is still under way here, so the return to the field waits for the event
    // loop. Passing f as context drops the call if the field is destroyed first.
    QTimer::singleShot(0, f, [f] { f->setFocus(); });  // the field is not left blank
  }
  if (name == "cCarType") screen_.leaveCodeField(CodeKind::CarType);
  if (name == "cCompany") screen_.leaveCodeField(CodeKind::Company);
  if (name == "cSubcon") screen_.leaveCodeField(CodeKind::Subcon);
  // Turns the name into the remark number: "cRemark2" calls leaveRemarkField(2).
  for (int n = 1; n <= 3; ++n)
    if (name == "cRemark" + std::to_string(n)) screen_.leaveRemarkField(n);
  leaving_ = false;
  // The screen may have changed other variables while handling the field, so the whole window is
  // redrawn.
  refresh();
}

// The check is repeated here because the grid's double click arrives without passing through a
// button.
void WeighingDialog::pressed(ImageButton button, bool rightClick) {
  if (!screen_.imageButtonsEnabled()) return;
  if (button == ImageButton::Door) {
    // Closing goes through closeEvent(), so the door button is held back by canClose() like the
    // window's own close button.
    close();
    return;
  }
  screen_.press(button, rightClick);
  refresh();
}

void WeighingDialog::trucksOnSite() {
  if (!screen_.onSiteEnabled()) return;
  screen_.trucksOnSite();
  refresh();
}

// Safe to call at any time after construction: a call that arrives during a refresh returns at
// once. Filling a field with setText() does not emit textEdited, so typed() does not write the
// text back.
void WeighingDialog::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const ScreenVars& v = screen_.vars();
  const std::pair<const char*, QString> texts[] = {
      {"cTicket", platform::fromTis620Field(v.cTicket)},   {"cDate", QString::fromLatin1(text::dtoc(v.cDate).c_str())},
      {"cTime", platform::fromTis620(v.cTime)},          {"cCarType", platform::fromTis620Field(v.cCarType)},
      {"cCarName", platform::fromTis620Field(v.cCarName)}, {"cCompany", platform::fromTis620Field(v.cCompany)},
      {"cComName", platform::fromTis620Field(v.cComName)}, {"cSubcon", platform::fromTis620Field(v.cSubcon)},
      {"cSubName", platform::fromTis620Field(v.cSubName)}, {"cRemark1", platform::fromTis620Field(v.cRemark1)},
      {"cRemark2", platform::fromTis620Field(v.cRemark2)}, {"cRemark3", platform::fromTis620Field(v.cRemark3)},
  };
  for (const auto& [name, t] : texts) {
    QLineEdit* f = field(name);
    // Setting the same text again would move the cursor to the end and lose the selection, which
    // would disturb someone typing.
    if (f->text() != t) f->setText(t);
    setEditable(f, screen_.fieldEnabled(name));
  }
  const std::string& picture = screen_.settings().CWFORMAT;
  gross_->setText(weight(v.cGross, picture));
  tare_->setText(weight(v.cTare, picture));
  net_->setText(weight(v.cNet, picture));
  recStat_->setText(platform::fromTis620(v.cRecStat));
  disStat_->setText(platform::fromTis620(v.cDisStat));
  // Save and cancel are open only while an entry is under way, that is in any mode other than
  // Browsing.
  const bool browsing = screen_.mode() == Mode::Browsing;
  save_->setEnabled(!browsing);
  cancel_->setEnabled(!browsing);
  for (QToolButton* b : images_) b->setEnabled(screen_.imageButtonsEnabled());
  onSite_->setEnabled(screen_.onSiteEnabled());
  grid_->setEnabled(screen_.gridEnabled());
  // The model is reloaded before the current row is asked for, since lines may have been added or
  // removed. A negative row means there is no line to select.
  lineModel_->reload();
  const int row = lineModel_->rowOfCurrent();
  if (row >= 0) grid_->selectRow(row);
  // Cleared before the focus moves below, so that leaving() is no longer held back by it when one
  // of them takes the focus out of a field.
  refreshing_ = false;
  if (browsing && images_.size() > 4) {
    // Back from an entry the focus would be on a field that no longer takes it: "new" is where
    // the next piece of work starts.
    QWidget* f = focusWidget();
    if (!f || !f->isEnabled() || f->focusPolicy() == Qt::NoFocus) images_[4]->setFocus();
  }
  // This comes after the enabled states are set, because the read-only test depends on them. A
  // name that is unknown or belongs to a read-only field is ignored. Selecting the text lets the
  // next key replace it.
  if (const std::string focus = screen_.takeFocusField(); !focus.empty()) {
    if (auto it = fields_.find(focus); it != fields_.end() && !it->second->isReadOnly()) {
      it->second->setFocus();
      it->second->selectAll();
    }
  }
}

// The focus on "new" and the opening sound belong to the first showing only; hiding the window and
// showing it again repeats neither.
void WeighingDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    images_[4]->setFocus();
    sounds_.TSOUND(3);
  }
}

// Esc reaches a QDialog through reject() without a close event, so the screen has to be asked here
// too.
void WeighingDialog::reject() {
  if (screen_.canClose()) QDialog::reject();
}

// Ignoring the event keeps the window open. If closing is allowed, QDialog::closeEvent() calls
// reject() on a visible dialog, so canClose() is asked a second time and has to give the same
// answer.
void WeighingDialog::closeEvent(QCloseEvent* event) {
  if (!screen_.canClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace quiln::weighing
