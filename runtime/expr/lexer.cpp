#include "runtime/expr/lexer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/ops.h"
#include "runtime/text/casefold.h"

namespace quiln::expr::detail {
namespace {

bool isIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

Token Lexer::next(bool operandExpected) {
  while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  Token t;
  t.pos = i_;
  if (i_ >= s_.size()) return t;
  unsigned char c = static_cast<unsigned char>(s_[i_]);
  if (isDigit(c) || (c == '.' && i_ + 1 < s_.size() && isDigit(static_cast<unsigned char>(s_[i_ + 1])))) {
    return number(t);
  }
  if (c == '"' || c == '\'' || (c == '[' && operandExpected)) {
    char close = c == '[' ? ']' : static_cast<char>(c);
    size_t end = s_.find(close, i_ + 1);
    if (end == std::string_view::npos) fail("unclosed string", i_);
    // A literal no operation could have built is refused here, not carried into every value made from it.
    checkLength(end - i_ - 1, "string literal");
    t.kind = Tok::String;
    t.text.assign(s_.substr(i_ + 1, end - i_ - 1));
    i_ = end + 1;
    return t;
  }
  if (isIdentStart(c)) {
    size_t b = i_;
    while (i_ < s_.size() && (isIdentStart(static_cast<unsigned char>(s_[i_])) ||
                              isDigit(static_cast<unsigned char>(s_[i_]))))
      ++i_;
    t.text = upperAscii(s_.substr(b, i_ - b));
    if (t.text == "NIL") {
      t.kind = Tok::Nil;
    } else {
      t.kind = Tok::Ident;
    }
    return t;
  }
  if (c == '.') {
    // .T. .F. .Y. .N. .AND. .OR. .NOT.
    size_t end = s_.find('.', i_ + 1);
    if (end != std::string_view::npos && end - i_ <= 4) {
      std::string word = upperAscii(s_.substr(i_ + 1, end - i_ - 1));
      if (word == "T" || word == "Y" || word == "F" || word == "N") {
        t.kind = Tok::Logical;
        t.logical = word == "T" || word == "Y";
        i_ = end + 1;
        return t;
      }
      if (word == "AND" || word == "OR" || word == "NOT") {
        t.kind = Tok::Op;
        t.text = "." + word + ".";
        i_ = end + 1;
        return t;
      }
    }
    fail("unexpected '.'", i_);
  }
  static const char* const kOps[] = {"**=", "->", ":=", "+=", "-=", "*=", "/=", "%=", "^=", "++", "--", "**",
                                     "==", "!=", "<>", "<=", ">=", "+", "-", "*", "/", "%", "^", "=",
                                     "#", "<", ">", "$", "!"};
  for (const char* op : kOps) {
    size_t n = std::char_traits<char>::length(op);
    if (s_.substr(i_, n) == op) {
      i_ += n;
      t.kind = std::string_view(op) == "->" ? Tok::Arrow : Tok::Op;
      t.text = op;
      return t;
    }
  }
  ++i_;
  switch (c) {
    case '(': t.kind = Tok::LParen; return t;
    case ')': t.kind = Tok::RParen; return t;
    case '[': t.kind = Tok::LBracket; return t;
    case ']': t.kind = Tok::RBracket; return t;
    case '{': t.kind = Tok::LBrace; return t;
    case '}': t.kind = Tok::RBrace; return t;
    case ',': t.kind = Tok::Comma; return t;
    case '|': t.kind = Tok::Pipe; return t;
    case '&': t.kind = Tok::Macro; return t;
    default: break;
  }
  fail("unexpected character", t.pos);
}

void Lexer::fail(const std::string& what, size_t pos) const {
  throwSyntax(std::string(s_), what + " at " + std::to_string(pos + 1));
}

Token Lexer::number(Token& t) {
  size_t b = i_;
  if (s_[i_] == '0' && i_ + 2 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(s_[i_ + 2]))) {
    // 0x1F: a whole number written in hexadecimal.
    i_ += 2;
    double v = 0;
    while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
      const char c = text::upperAscii(s_[i_++]);
      v = v * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    t.kind = Tok::Number;
    t.number = v;
    const int digits = v < 1 ? 1 : static_cast<int>(std::floor(std::log10(v))) + 1;
    t.width = digits >= 10 ? digits + 1 : 10;
    return t;
  }
  int intDigits = 0, dec = 0;
  while (i_ < s_.size() && isDigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++intDigits;
  bool point = false;
  if (i_ + 1 < s_.size() && s_[i_] == '.' && isDigit(static_cast<unsigned char>(s_[i_ + 1]))) {
    point = true;
    ++i_;
    while (i_ < s_.size() && isDigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++dec;
  }
  std::string digits(s_.substr(b, i_ - b));
  t.kind = Tok::Number;
  t.number = std::strtod(digits.c_str(), nullptr);
  if (!std::isfinite(t.number)) fail("number too large", b);
  t.dec = dec;
  // An integer literal shows in ten places, or one more than its digits from ten digits up; one with
  // decimals in the default width with the decimals as written.
  t.width = point ? 0 : intDigits >= 10 ? intDigits + 1 : 10;
  return t;
}

}  // namespace quiln::expr::detail
