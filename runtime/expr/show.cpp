#include "runtime/expr/show.h"

#include <cstdio>

#include "runtime/text/format.h"
#include "runtime/text/tis620.h"

namespace quiln::expr {

std::string showValue(const Value& v, bool utf8) {
  std::string out(1, v.typeLetter());
  out += '\t';
  switch (v.type()) {
    case Type::Char:
      if (utf8) {
        out += text::tis620ToUtf8(v.string());
      } else {
        for (unsigned char c : v.string()) {
          if (c < 0x20 || c > 0x7e || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
        }
      }
      break;
    case Type::Num: out += text::STR(v.number(), text::NumberShape{strWidth(v), v.decimals()}); break;
    case Type::Date: out += text::dtos(v.dateValue()); break;
    case Type::Logical: out += v.logicalValue() ? 'T' : 'F'; break;
    case Type::Array: out += std::to_string(v.items().size()); break;
    case Type::Block: out += "BLOCK"; break;
    case Type::Nil: out += "NIL"; break;
  }
  return out;
}

std::string showError(const RuntimeError& e) {
  std::string out = "E\t" + e.shortText();
  std::string args = e.argumentsText();
  if (!args.empty()) out += "  " + args;
  return out;
}

}  // namespace quiln::expr
