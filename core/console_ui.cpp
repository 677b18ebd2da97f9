/*
 * Turns each message or question into one printed line and returns at once, so a tool never waits
 * for input. Messages, questions, text input and file choice share the private line function; the
 * date and font dialogs return nothing without printing.
 */
#include "core/console_ui.h"

#include <iostream>

namespace quiln::core {

ConsoleUi::ConsoleUi() : out_(std::cerr) {}

// std::endl flushes, so a box is visible even if the tool stops right after it.
void ConsoleUi::line(const QString& title, const QString& text) {
  // The boxes' titles often start with blanks that centre them on screen; here they only indent.
  out_ << title.trimmed().toStdString() << ": " << text.toStdString() << std::endl;
}

void ConsoleUi::information(const QString& text, const QString& title) { line(title, text); }
void ConsoleUi::warning(const QString& text, const QString& title) { line(title, text); }

bool ConsoleUi::question(const QString& text, const QString& title, platform::DefaultButton byDefault) {
  const bool yes = byDefault == platform::DefaultButton::Yes;
  // The answer taken is printed with the question, so the output shows which way the tool went.
  line(title, text + (yes ? QStringLiteral(" (Yes)") : QStringLiteral(" (No)")));
  return yes;
}

std::optional<QString> ConsoleUi::inputLine(const QString& title, const QString& label, const QString&, int) {
  line(title, label + QStringLiteral(" (no answer)"));
  return std::nullopt;
}

std::optional<QString> ConsoleUi::openFile(const QString& title, const QString&, const QString&) {
  line(title, QStringLiteral("(no file chosen)"));
  return std::nullopt;
}

std::optional<text::Date> ConsoleUi::pickDate(text::Date) { return std::nullopt; }

std::optional<platform::FontChoice> ConsoleUi::chooseFont(const platform::FontChoice&) { return std::nullopt; }

}  // namespace quiln::core
