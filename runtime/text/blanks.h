#pragma once
// Trimming field text. Only blanks go: fields are padded with them, while a tab or a line end is data.
#include <string>
#include <string_view>

namespace quiln::text {

// The padding after the text.
inline std::string trimTrailingBlanks(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

// Blanks before and after the text.
inline std::string trimBlanksBothEnds(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && s[begin] == ' ') ++begin;
  while (end > begin && s[end - 1] == ' ') --end;
  return std::string(s.substr(begin, end - begin));
}

}  // namespace quiln::text
