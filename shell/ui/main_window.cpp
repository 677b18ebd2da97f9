/*
 * Builds the main window and sends what the user picks to the right place. Menu entries, buttons
 * and clicks on the picture all end in run(), which checks the user's right and then closes the
 * window, starts an external program, opens a screen or shows PWA's box. applyRights() greys the
 * guarded menu entries from the same rights. The message bar shows the maker's banner whenever no
 * hint is due, and closing the window goes through FINISH() first.
 */
#include "shell/ui/main_window.h"
#include "platform/qt/qt_wait_indicator.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/event_sounds.h"
#include "core/program_context.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/text/tis620.h"
#include "shell/external_programs.h"
#include "shell/ui/exit_dialog.h"
#include "shell/ui/pictures.h"

namespace quiln::shell {

const char* const kMakerBanner = "Quiln · โปรแกรมบันทึกการชั่งน้ำหนักสำหรับสถานีชั่งรถบรรทุก";
const char* const kDeveloperCredit = "ทีมพัฒนา Quiln";

// Stands in for an action that has no screen in the map given to the constructor.
void PWA(platform::Ui& ui) {
  ui.information(QString::fromUtf8("ยังอยู่ในขั้นตอนการจัดทำ"), QString::fromUtf8("โปรแกรมบันทึกการชั่งน้ำหนัก"));
}

namespace {

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// Joins prefix and action name, as in "buttonWeighing"; findChild() looks widgets up by these
// names, so changing them breaks such lookups.
QString objectNameFor(const char* prefix, Action a) {
  return QString::fromLatin1(prefix) + QString::fromLatin1(actionName(a));
}

// The window's background: a teal cross-hatch in place of the kit's "BORLAND" brush.
class Backdrop : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The plain colour goes first because the pattern brush paints only its lines and leaves the
  // gaps between them as they are.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 112, 112));
    p.fillRect(rect(), QBrush(QColor(0, 88, 88), Qt::DiagCrossPattern));
  }
};

// A label that reports left clicks to a callback.
class ClickablePicture : public QLabel {
 public:
  ClickablePicture(std::function<void(int, int)> clicked, QWidget* parent)
      : QLabel(parent), clicked_(std::move(clicked)) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      const QPoint at = e->position().toPoint();
      // Row first, then column: y comes before x, the order pictureClicked() and MAPSEL() expect.
      clicked_(at.y(), at.x());
    }
  }

 private:
  std::function<void(int, int)> clicked_;
};

// Picks a standard icon for a button whose own picture is not found; actions not listed get the
// plain file icon.
QIcon builtInIcon(Action a, QStyle* style) {
  QStyle::StandardPixmap sp = QStyle::SP_FileIcon;
  switch (a) {
    case Action::Weighing: sp = QStyle::SP_ComputerIcon; break;
    case Action::Reports: sp = QStyle::SP_FileDialogDetailedView; break;
    case Action::IndexMaintenance: sp = QStyle::SP_BrowserReload; break;
    case Action::SetDate: sp = QStyle::SP_FileDialogInfoView; break;
    case Action::Settings: sp = QStyle::SP_FileDialogListView; break;
    case Action::Calculator: sp = QStyle::SP_DialogApplyButton; break;
    case Action::PrinterSetup: sp = QStyle::SP_DriveFDIcon; break;
    case Action::TextEditor: sp = QStyle::SP_FileIcon; break;
    case Action::Exit: sp = QStyle::SP_DialogCloseButton; break;
    default: break;
  }
  return style->standardIcon(sp);
}

}  // namespace

// The order of these steps matters. buildMenu() fills guarded_, which applyRights() goes through,
// and buildMessageBar() creates message_, which the wait indicator is given.
MainWindow::MainWindow(MainWindowContext context, std::map<Action, ScreenHandler> screens)
    : ctx_(std::move(context)), screens_(std::move(screens)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromUtf8(" โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : ") +
                 platform::fromTis620(ctx_.program.settings().CHLINE));
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  setFont(ctx_.screenFont);
  buildMenu();
  buildButtonBar();
  buildCentre();
  buildMessageBar();
  waits_ = std::make_unique<platform::WaitIndicator>(message_);
  applyRights(ctx_.program.user().cTrustee);
  // Installed on the whole application so that the Insert key is noticed in dialogs too, not just
  // in this window.
  qApp->installEventFilter(this);
}

// Turns the entries from BUILDMENU() into Qt menus and notes the guarded ones by position in
// guarded_. The caption text CTABLE is stored in TIS-620 and converted to UTF-8 first.
void MainWindow::buildMenu() {
  const std::vector<MenuEntry> entries = BUILDMENU(text::tis620ToUtf8(ctx_.program.settings().CTABLE));
  std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu,
                                                                        const std::vector<MenuEntry>& children) {
    for (const MenuEntry& e : children) {
      if (e.separator()) {
        menu->addSeparator();
        continue;
      }
      QAction* a = menu->addAction(fromUtf8(e.caption));
      a->setObjectName(objectNameFor("action", e.action));
      a->setStatusTip(fromUtf8(e.message));
      // Two separate guards: enablePosition decides whether the entry is greyed, actionRight is
      // checked by run() when it is picked. An entry can have the second without the first and
      // then stays enabled but may refuse. Position 0 means never greyed.
      if (e.enablePosition) guarded_[e.enablePosition] = a;
      // Copied out of e because the entries vector is gone when buildMenu() returns, while the
      // connection lives on.
      const Action action = e.action;
      const int right = e.actionRight;
      connect(a, &QAction::triggered, this, [this, action, right] { run(action, right); });
    }
  };
  for (const MenuEntry& e : entries) {
    if (e.submenu()) {
      QMenu* m = menuBar()->addMenu(fromUtf8(e.caption));
      m->setObjectName(e.omenu.empty() ? QStringLiteral("settingsMenu") : QString::fromLatin1(e.omenu.c_str()));
      m->menuAction()->setStatusTip(fromUtf8(e.message));
      m->setFont(ctx_.screenFont);
      // Guarding the menu's own action shuts the whole submenu at once.
      if (e.enablePosition) guarded_[e.enablePosition] = m->menuAction();
      fill(m, e.children);
    } else {
      QAction* a = menuBar()->addAction(fromUtf8(e.caption));
      a->setObjectName(objectNameFor("action", e.action));
      a->setStatusTip(fromUtf8(e.message));
      if (e.enablePosition) guarded_[e.enablePosition] = a;
      const Action action = e.action;
      // Entries directly on the bar carry no right for run() to check: 0 lets everyone through, so
      // only greying can hold them back.
      connect(a, &QAction::triggered, this, [this, action] { run(action, 0); });
    }
  }
}

// Builds one button for each entry of barButtons(). They are left enabled whatever the rights, so
// a user without the right gets the refusal box at the click instead of a dead button.
void MainWindow::buildButtonBar() {
  auto* bar = addToolBar(QStringLiteral("buttons"));
  bar->setObjectName(QStringLiteral("buttonBar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(28, 28));
  for (const BarButton& b : barButtons()) {
    if (b.startsGroup) {
      // An empty widget 10 pixels wide sets a new group apart.
      auto* gap = new QWidget(bar);
      gap->setFixedWidth(10);
      bar->addWidget(gap);
    }
    auto* button = new QToolButton(bar);
    button->setObjectName(objectNameFor("button", b.action));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setAutoRaise(false);  // raised look
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(fromUtf8(b.tooltip));
    button->setStatusTip(fromUtf8(b.message));
    button->setAccessibleName(fromUtf8(b.tooltip));
    const QPixmap picture = sitePicture(ctx_.program.settings().CDRV1, b.picture);
    // A site without this picture still gets a usable button.
    button->setIcon(picture.isNull() ? builtInIcon(b.action, style()) : QIcon(picture));
    const Action action = b.action;
    const int right = b.right;
    connect(button, &QToolButton::clicked, this, [this, action, right] { run(action, right); });
    bar->addWidget(button);
  }
}

// Puts the picture and the credit line on the backdrop without a layout; placeCentre() positions
// both.
void MainWindow::buildCentre() {
  centre_ = new Backdrop(this);
  centre_->setObjectName(QStringLiteral("mainArea"));
  setCentralWidget(centre_);
  auto* picture = new ClickablePicture([this](int row, int column) { pictureClicked(row, column); }, centre_);
  picture_ = picture;
  picture_->setObjectName(QStringLiteral("mainPicture"));
  // The size is fixed, so the click areas work even when no picture was found.
  picture_->setFixedSize(kMainPictureWidth, kMainPictureHeight);
  // Click areas count from the picture's top-left corner, also for a site picture smaller than the box.
  picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture_->setCursor(Qt::PointingHandCursor);
  const QPixmap main = sitePicture("", ".\\BitMaps\\MAIN.BMP");
  if (!main.isNull()) picture_->setPixmap(main);
  credit_ = new QLabel(QString::fromUtf8(" ออกแบบและพัฒนาโดย    ") + QString::fromUtf8(kDeveloperCredit), centre_);
  credit_->setObjectName(QStringLiteral("creditLabel"));
  credit_->setFixedSize(332, 19);
  credit_->setAlignment(Qt::AlignCenter);
  // A label paints no background by default; without this the red set below would not show.
  credit_->setAutoFillBackground(true);
  QPalette pal = credit_->palette();
  pal.setColor(QPalette::Window, Qt::red);
  pal.setColor(QPalette::WindowText, Qt::yellow);
  credit_->setPalette(pal);
  // The label keeps its 19 pixels; the text is fitted into them.
  QFont creditFont = ctx_.screenFont;
  creditFont.setPixelSize(13);
  credit_->setFont(creditFont);
}

// Defined here, where the full WaitIndicator type is known, because destroying waits_ needs it.
MainWindow::~MainWindow() = default;

// message_ takes all the spare width; the three small labels are permanent widgets, so they stay
// at the right-hand end.
void MainWindow::buildMessageBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("messageBar"));
  message_ = new QLabel(QString::fromUtf8(kMakerBanner), bar);
  message_->setObjectName(QStringLiteral("messageText"));
  message_->setAlignment(Qt::AlignCenter);
  bar->addWidget(message_, 1);
  clock_ = new QLabel(bar);
  clock_->setObjectName(QStringLiteral("clockLabel"));
  date_ = new QLabel(bar);
  date_->setObjectName(QStringLiteral("dateLabel"));
  keyboard_ = new QLabel(bar);
  keyboard_->setObjectName(QStringLiteral("keyboardLabel"));
  for (QLabel* l : {clock_, date_, keyboard_}) {
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(l);
  }
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &MainWindow::tick);
  timer->start(1000);
  // The first timeout comes only after a second; this call fills the labels until then.
  tick();
}

// Runs once a second, and from eventFilter() right after insertMode_ changes, so INS or OVR does
// not wait for the timer.
void MainWindow::tick() {
  const QDateTime now = QDateTime::currentDateTime();
  clock_->setText(now.toString(QStringLiteral("HH:mm:ss")));
  date_->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
  keyboard_->setText(insertMode_ ? QStringLiteral("INS") : QStringLiteral("OVR"));
}

// Switches the guarded menu entries only and does not store trustee. run() reads the user's rights
// itself, so the user record must be changed as well for buttons and picture clicks to follow.
void MainWindow::applyRights(const std::string& trustee) {
  for (auto& [position, action] : guarded_) action->setEnabled(core::hasRight(trustee, position));
}

// Uses find(), since operator[] would add an empty entry for an unknown position, and
// applyRights() would then call through a null pointer.
QAction* MainWindow::guardedEntry(int position) const {
  auto it = guarded_.find(position);
  return it == guarded_.end() ? nullptr : it->second;
}

// The right is checked before anything else, against the user's rights at this moment, so a change
// applies to the next click. Right 0 is not refused.
void MainWindow::run(Action action, int right) {
  if (decide(right, ctx_.program.user().cTrustee) == Decision::Refuse) {
    ctx_.program.ui().information(QString::fromUtf8(core::kNoRightMessage));
    return;
  }
  switch (action) {
    case Action::None: return;
    case Action::Exit: close(); return;
    case Action::Calculator:
    case Action::TextEditor:
      // A search supplied in the context replaces the system's own, and an empty one falls back to
      // it.
      startExternalProgram(action == Action::Calculator ? ExternalProgram::Calculator : ExternalProgram::TextEditor,
                           ctx_.programSearch ? ctx_.programSearch() : systemProgramSearch(), ctx_.launcher,
                           ctx_.program.ui());
      return;
    default: break;
  }
  auto it = screens_.find(action);
  // No screen registered for this action: the user gets the not-ready box and the message bar is
  // left alone.
  if (it == screens_.end()) {
    PWA(ctx_.program.ui());
    return;
  }
  it->second(this);
  // The screen's own texts went with it: the bar shows the main window's again.
  message_->setText(QString::fromUtf8(kMakerBanner));
}

// Clicks outside the areas do nothing. With the areas in MAPSEL(), row 169, column 75 is outside,
// while column 76 is weighing and needs right 1.
void MainWindow::pictureClicked(int row, int column) {
  const ClickArea area = MAPSEL(row, column);
  if (area.action != Action::None) run(area.action, area.right);
}

// The Exit action arrives here too, through close(). Once the user has agreed, closing_ lets any
// later close event pass without asking, or playing the sounds, a second time.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_ || FINISH(ctx_.program.sounds(), ctx_.program.settings().CDRV1, ctx_.screenFont, this)) {
    closing_ = true;
    event->accept();
  } else {
    event->ignore();
  }
}

// Shows menu and button hints in message_. An empty tip means the pointer has left, so the banner
// returns. The event stops here because QMainWindow would show the tip as a temporary status bar
// message, which hides message_.
bool MainWindow::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
    message_->setText(tip.isEmpty() ? QString::fromUtf8(kMakerBanner) : tip);
    return true;
  }
  return QMainWindow::event(e);
}

// Flips the INS/OVR flag without taking the key from anyone. One key press can pass this filter
// several times, at the window and at each parent it travels up to; counting it only at the focus
// object keeps a single press from flipping the flag twice. A held key counts once.
bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Insert &&
      !static_cast<QKeyEvent*>(e)->isAutoRepeat() && watched == QApplication::focusObject()) {
    insertMode_ = !insertMode_;
    tick();
  }
  return QMainWindow::eventFilter(watched, e);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  placeCentre();
}

// Does nothing until buildCentre() has run, as a resize may come before that.
void MainWindow::placeCentre() {
  if (!centre_) return;
  const int w = centre_->width(), h = centre_->height();
  // When the window is smaller than the picture, max() pins it to the left and top edges, so its
  // start stays visible.
  const int x = std::max(0, (w - kMainPictureWidth) / 2);
  // A third of the spare height goes above the picture: with 90 pixels to spare it starts at 30.
  // The credit line follows 10 pixels below it.
  const int y = std::max(0, (h - kMainPictureHeight) / 3);
  picture_->move(x, y);
  credit_->move(std::max(0, (w - credit_->width()) / 2), y + kMainPictureHeight + 10);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  placeCentre();
  if (!shownOnce_) {
    shownOnce_ = true;
    // Queued, so showEvent() returns before the sound starts. With this as context, the call is
    // dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { ctx_.program.sounds().TSOUND(2); });
  }
}

}  // namespace quiln::shell
