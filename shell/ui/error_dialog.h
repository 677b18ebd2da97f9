#pragma once
// The error dialog of an unexpected runtime error, and the application object that brings every
// such error to it from the event loop (writing Error.log in the working folder first).
#include <QApplication>
#include <QDialog>

#include "shell/error_report.h"

namespace quiln::shell {

enum class ErrorChoice { Quit, Retry, Default };

class ErrorDialog : public QDialog {
  Q_OBJECT
 public:
  ErrorDialog(const RuntimeErrorInfo& error, QString logPath, QWidget* parent = nullptr);
  ErrorChoice choice() const { return choice_; }

 private:
  void showLog();
  QString logPath_;
  ErrorChoice choice_ = ErrorChoice::Quit;
};

// Writes Error.log, shows the dialog, and ends the process on Quit: the tables of every live
// session closed first (env.closeTables), then exit status 1.
ErrorChoice reportRuntimeError(const RuntimeErrorInfo& error, const ErrorEnvironment& env);

// The error as the dialog shows it, from whatever was thrown.
RuntimeErrorInfo errorFromCurrentException();

class QuilnApplication : public QApplication {
 public:
  QuilnApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  ErrorEnvironment& environment() { return env_; }
  // The sessions whose tables Error.log lists and Quit closes.
  LiveSessions& sessions() { return sessions_; }

 private:
  LiveSessions sessions_;
  ErrorEnvironment env_;
};

}  // namespace quiln::shell
