#pragma once
// The ticket search line (number, date, time, company, first remark and net weight, joined by commas)
// of Head's current record, and the forward search's test against it. Built from the record's stored
// bytes into a buffer kept from record to record, so that walking a million tickets allocates
// nothing per ticket; the net weight, the only part that needs formatting, is made only when the text
// could end inside it.
#include <bitset>
#include <string>
#include <string_view>

#include "runtime/text/date.h"

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::weighing {

class SearchLine {
 public:
  // head: the open ticket table; picture: [Comm] Format, the weight's picture.
  SearchLine(rdd::WorkArea& head, std::string picture);

  // The whole line of the current record.
  const std::string& line();
  // Whether text occurs in the current record's line (exact bytes, case counts; "" always does).
  bool contains(std::string_view text);

 private:
  void buildPrefix();  // everything up to and including the comma before the weight
  void appendWeight();
  bool weightNeeded(std::string_view text) const;

  rdd::WorkArea& head_;
  std::string picture_;
  int ticket_, date_, time_, company_, remark1_, gross_, tare_;
  std::string line_;
  size_t prefix_ = 0;
  std::string dateBytes_, dateText_;  // the last date seen, as stored and as shown
  std::bitset<256> weightBytes_;      // every byte a formatted weight can hold
};

}  // namespace quiln::weighing
