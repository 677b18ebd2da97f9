#include "weighing/search_line.h"

#include "data/access.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/number.h"
#include "weighing/entry_text.h"

namespace quiln::weighing {

namespace {

int fieldOf(rdd::WorkArea& a, const char* name) {
  const int i = a.fieldIndex(name);
  if (i < 0) data::raiseTableError(Status(ErrorCode::NotFound, name), "FIELDPOS");
  return i;
}

}  // namespace

SearchLine::SearchLine(rdd::WorkArea& head, std::string picture)
    : head_(head),
      picture_(std::move(picture)),
      ticket_(fieldOf(head, "TICKET")),
      date_(fieldOf(head, "DATE")),
      time_(fieldOf(head, "TIME")),
      company_(fieldOf(head, "COMPANY")),
      remark1_(fieldOf(head, "REMARK1")),
      gross_(fieldOf(head, "GROSS")),
      tare_(fieldOf(head, "TARE")) {
  // What a number shown through a picture is made of: digits, signs, points, fill and overflow
  // characters, the credit and debit marks, and the picture's own characters.
  for (unsigned char c : std::string_view("0123456789 -+.,*()$CRDB")) weightBytes_.set(c);
  for (unsigned char c : picture_) weightBytes_.set(c);
}

void SearchLine::buildPrefix() {
  line_.clear();
  line_ += head_.raw(ticket_);
  line_ += ',';
  const std::string_view date = head_.raw(date_);
  if (date != dateBytes_) {
    dateBytes_.assign(date);
    dateText_ = text::dtoc(text::stod(date));
  }
  line_ += dateText_;
  line_ += ',';
  line_ += head_.raw(time_);
  line_ += ',';
  line_ += head_.raw(company_);
  line_ += ',';
  line_ += head_.raw(remark1_);
  line_ += ',';
  prefix_ = line_.size();
}

void SearchLine::appendWeight() {
  line_.resize(prefix_);
  line_ += showWeight(text::VAL(head_.raw(gross_)) - text::VAL(head_.raw(tare_)), picture_);
}

const std::string& SearchLine::line() {
  buildPrefix();
  appendWeight();
  return line_;
}

bool SearchLine::weightNeeded(std::string_view text) const {
  // A match that ends inside the weight has its part there made of weight bytes only, and the
  // rest, if any, is the end of the line before the weight (which ends with the comma).
  size_t k = text.size();
  while (k > 0 && weightBytes_[static_cast<unsigned char>(text[k - 1])]) --k;
  if (k == 0) return true;  // the whole text could lie in the weight
  // text[0, k) holds a byte no weight has: the weight part starts after it, just after a comma.
  for (size_t split = k; split < text.size(); ++split) {
    if (text[split - 1] != ',' || split > prefix_) continue;
    if (std::string_view(line_).substr(prefix_ - split, split) == text.substr(0, split)) return true;
  }
  return false;
}

bool SearchLine::contains(std::string_view text) {
  buildPrefix();
  if (std::string_view(line_).find(text) != std::string_view::npos) return true;
  if (!weightNeeded(text)) return false;
  appendWeight();
  // Only a match that reaches into the weight is new.
  const size_t from = prefix_ >= text.size() ? prefix_ - text.size() + 1 : 0;
  return std::string_view(line_).find(text, from) != std::string_view::npos;
}

}  // namespace quiln::weighing
