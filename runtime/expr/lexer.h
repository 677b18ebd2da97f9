#pragma once
// The lexer: the expression text as tokens. Whether an operand is expected decides what '[' opens (a
// text or an element).
#include <cstddef>
#include <string>
#include <string_view>

namespace quiln::expr::detail {

enum class Tok { End, Number, String, Ident, Logical, Nil, Op, LParen, RParen, LBracket, RBracket, LBrace,
                 RBrace, Comma, Arrow, Pipe, Macro };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier (upper case), string contents, operator spelling
  double number = 0;
  int width = 0, dec = 0;
  bool logical = false;
  size_t pos = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next(bool operandExpected);
  // Throws the syntax error, naming the position (1-based).
  [[noreturn]] void fail(const std::string& what, size_t pos) const;

 private:
  Token number(Token& t);

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace quiln::expr::detail
