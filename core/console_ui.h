#pragma once
// Ui for the command-line tools (quiln-admin eval): boxes are printed as "title: text" lines in
// UTF-8 to a stream, stderr by default, so they never mix with the values on stdout. A tool has
// nobody to answer: questions take their default button and the dialogs are closed unanswered.
#include <iosfwd>

#include "platform/ports/ui.h"

namespace quiln::core {

class ConsoleUi : public platform::Ui {
 public:
  ConsoleUi();
  explicit ConsoleUi(std::ostream& out) : out_(out) {}

  using Ui::information;
  using Ui::warning;
  void information(const QString& text, const QString& title) override;
  void warning(const QString& text, const QString& title) override;
  bool question(const QString& text, const QString& title, platform::DefaultButton byDefault) override;
  std::optional<QString> inputLine(const QString& title, const QString& label, const QString& initial,
                                   int maxLength) override;
  std::optional<QString> openFile(const QString& title, const QString& startFolder, const QString& filter) override;
  std::optional<text::Date> pickDate(text::Date initial) override;
  std::optional<platform::FontChoice> chooseFont(const platform::FontChoice& initial) override;

 private:
  void line(const QString& title, const QString& text);
  std::ostream& out_;
};

}  // namespace quiln::core
