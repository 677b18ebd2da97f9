/*
 * Turns an exception that escapes an event handler into a log entry, a dialog and a decision.
 * QuilnApplication::notify() catches it, errorFromCurrentException() reads its details, and
 * reportRuntimeError() writes Error.log before it shows ErrorDialog. Quit closes the tables of the
 * live sessions through the callbacks in env_ and ends the process; another choice goes back to
 * the caller, and from notify() to the event loop.
 */
#include "shell/ui/error_dialog.h"

#include <unistd.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include "runtime/expr/error.h"

namespace quiln::shell {
namespace {

// Passes the length along, so text with a zero byte inside is not cut short there.
QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Resolved against the current folder at the time of the call. reportRuntimeError() calls it once
// and hands the same path to the log writer and the dialog.
QString errorLogPath() { return QDir::current().absoluteFilePath(QStringLiteral("Error.log")); }

// Class names of the visible top-level windows, sorted and without repeats: two open windows of
// one class give one name. It serves when the caller's environment brings no classesInUse of its
// own.
std::vector<std::string> topLevelClasses() {
  std::set<std::string> names;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) names.insert(w->metaObject()->className());
  }
  return {names.begin(), names.end()};
}

}  // namespace

// Builds the dialog from the flags and texts in error. choice_ starts as Quit and only the choice
// buttons change it, so Escape or closing the window counts as Quit.
ErrorDialog::ErrorDialog(const RuntimeErrorInfo& error, QString logPath, QWidget* parent)
    : QDialog(parent), logPath_(std::move(logPath)) {
  setObjectName(QStringLiteral("errorDialog"));
  setWindowTitle(QStringLiteral("Error"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* description = new QLabel(utf8(error.description), this);
  description->setObjectName(QStringLiteral("errorDescription"));
  description->setWordWrap(true);
  description->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(description);
  for (const std::string& a : error.arguments) layout->addWidget(new QLabel(utf8(a), this));
  auto* calls = new QListWidget(this);
  calls->setObjectName(QStringLiteral("callList"));
  for (const std::string& c : error.calls) calls->addItem(utf8(c));
  if (error.calls.empty()) calls->addItem(QStringLiteral("(no calls recorded)"));
  layout->addWidget(calls);

  auto* buttons = new QDialogButtonBox(this);
  // ActionRole buttons don't close the dialog by themselves, so each click stores its choice and
  // calls accept(). c is captured by value because it is gone once add() returns.
  auto add = [&](const char* caption, const char* name, ErrorChoice c) {
    QPushButton* b = buttons->addButton(QString::fromLatin1(caption), QDialogButtonBox::ActionRole);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [this, c] {
      choice_ = c;
      accept();
    });
  };
  // Quit also appears when neither Retry nor Default is offered, so there is at least one choice.
  // With only canRetry set, Retry stands alone.
  if (error.canQuit || (!error.canRetry && !error.canDefault)) add("&Quit", "quitButton", ErrorChoice::Quit);
  if (error.canRetry) add("&Retry", "retryButton", ErrorChoice::Retry);
  if (error.canDefault) add("&Default", "defaultButton", ErrorChoice::Default);
  // This button leaves the dialog open: it only opens the viewer, and a choice is still needed.
  QPushButton* log = buttons->addButton(QStringLiteral("See Error.log file"), QDialogButtonBox::HelpRole);
  log->setObjectName(QStringLiteral("seeLogButton"));
  connect(log, &QPushButton::clicked, this, &ErrorDialog::showLog);
  layout->addWidget(buttons);
  resize(560, 360);
}

// Reads the log afresh at each click and shows it in a second modal window. If the file can't be
// opened, its path is shown in place of the text.
void ErrorDialog::showLog() {
  QFile f(logPath_);
  QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : logPath_;
  QDialog viewer(this);
  viewer.setObjectName(QStringLiteral("errorLogViewer"));
  viewer.setWindowTitle(QStringLiteral("Error.log"));
  auto* layout = new QVBoxLayout(&viewer);
  auto* edit = new QPlainTextEdit(text, &viewer);
  edit->setReadOnly(true);
  edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(edit);
  viewer.resize(700, 500);
  viewer.exec();
}

// Call it only from inside a catch block: the bare throw raises the current exception again to
// learn its type, and without one it would end the program.
RuntimeErrorInfo errorFromCurrentException() {
  RuntimeErrorInfo info;
  try {
    throw;
  } catch (const expr::RuntimeError& e) {
    info.description = e.headline();
    for (const expr::Value& v : e.args()) info.arguments.push_back(expr::valueForReport(v));
    if (!e.operation().empty()) info.calls.push_back(e.operation());
    // Open and lock refusals may be tried again or given their default; others only end.
    using G = expr::GenCode;
    const G g = e.genCode();
    // A GenCode::Lock error, for example, gets both Retry and Default; a code outside this list
    // gets neither.
    const bool transient = g == G::Open || g == G::Shared || g == G::Lock || g == G::AppendLock ||
                           g == G::Create || g == G::Write || g == G::Read;
    info.canRetry = transient;
    info.canDefault = transient;
  } catch (const std::exception& e) {
    // typeid on the reference names the type actually thrown, not std::exception, in the
    // compiler's own spelling.
    info.description = std::string("Error ") + typeid(e).name() + ": " + e.what();
  } catch (...) {
    info.description = "Error: unknown exception";
  }
  return info;
}

// Works on a copy of env, so filling in classesInUse does not alter the caller's environment. The
// log is written before the dialog opens, so its log button can already show this error.
ErrorChoice reportRuntimeError(const RuntimeErrorInfo& error, const ErrorEnvironment& env) {
  ErrorEnvironment e = env;
  if (!e.classesInUse) e.classesInUse = topLevelClasses;
  const QString path = errorLogPath();
  // The dialog still shows the error when Error.log cannot be written; the reason goes to stderr.
  if (Status s = writeErrorLog(path.toLocal8Bit().toStdString(),
                               formatErrorLog(error, e, std::chrono::system_clock::now()));
      !s)
    std::fprintf(stderr, "%s\n", s.message().c_str());
  // activeWindow() may be null; the dialog then simply has no parent.
  ErrorDialog dialog(error, path, QApplication::activeWindow());
  dialog.exec();
  if (dialog.choice() == ErrorChoice::Quit) {
    // No unwinding from here (the error may sit deep in a modal screen): close the tables, then end.
    const int status = endAfterError(e);
    // _exit() runs no destructors or exit handlers and flushes no stdio buffers, so pending output
    // is written here.
    std::fflush(nullptr);
    ::_exit(status);
  }
  return dialog.choice();
}

// The two callbacks look at sessions_ when they are called, not now, so sessions that start later
// are covered too.
QuilnApplication::QuilnApplication(int& argc, char** argv) : QApplication(argc, argv) {
  env_.programFile = QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
  env_.started = std::chrono::system_clock::now();
  env_.openTables = [this] { return sessions_.openTables(); };
  env_.closeTables = [this] { sessions_.closeAll(); };
}

// Qt delivers events through this function, which makes it the place to stop an exception before
// it reaches the event loop; Qt does not support exceptions passing through there.
bool QuilnApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // The line added to the calls names the place, for example "notify: QPushButton 'okButton'
    // event 3" for a mouse release on the OK button.
    RuntimeErrorInfo info = errorFromCurrentException();
    // Where the event loop met it: the receiving object and the event.
    info.calls.push_back(std::string("notify: ") + receiver->metaObject()->className() + " '" +
                         receiver->objectName().toStdString() + "' event " + std::to_string(event->type()));
    // Delivering the whole event again would repeat what its handler did before the failure (an
    // append, say): only an operation that can be tried alone may offer Retry, and this is not one.
    info.canRetry = false;
    (void)reportRuntimeError(info, env_);  // Quit ends the program there; Default goes on
    // Reached when the user did not choose Quit. The event counts as not handled and the loop
    // carries on.
    return false;
  }
}

}  // namespace quiln::shell
