#pragma once
// Checks on built widgets that several screens' Qt tests share.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>
#include <map>
#include <string>

namespace quiln::platform::testing {

// The test program's one application object, made on first use (offscreen under ctest).
inline QApplication& application() {
  static int argc = 1;
  static char name[] = "quiln_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// No two buttons or labels of one window answer the same Alt key; the number of them.
inline size_t expectDistinctAccelerators(const QWidget& w, const std::string& which) {
  std::map<QString, QString> seen;
  auto take = [&](const QString& caption) {
    const QKeySequence key = QKeySequence::mnemonic(caption);
    if (key.isEmpty()) return;
    auto [it, fresh] = seen.emplace(key.toString(), caption);
    EXPECT_TRUE(fresh) << which << ": " << caption.toStdString() << " and " << it->second.toStdString();
  };
  for (const auto* b : w.findChildren<QAbstractButton*>()) take(b->text());
  for (const auto* l : w.findChildren<QLabel*>()) take(l->text());
  return seen.size();
}

}  // namespace quiln::platform::testing
