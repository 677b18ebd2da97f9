#include "platform/print/pdf_text.h"

#include <libdeflate.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

namespace quiln::platform::pdf {
namespace {

constexpr size_t npos = std::string_view::npos;

// ---- PDF syntax, as much as Qt's engine writes: objects, the cross-reference table, content
// streams and character maps.

bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

enum class Kind { Number, Name, String, Open, Close, Keyword };
struct Token {
  Kind kind;
  size_t begin, end;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s, size_t at = 0) : s_(s), at_(at) {}

  // The next token; nullopt at the end or at bytes that are no token.
  std::optional<Token> next() {
    skipBlanks();
    if (at_ >= s_.size()) return std::nullopt;
    const size_t begin = at_;
    const char c = s_[at_];
    if (c == '(') return skipLiteral() ? std::optional<Token>({Kind::String, begin, at_}) : std::nullopt;
    if (c == '<') {
      if (peek(1) == '<') return take(Kind::Open, begin, 2);
      const size_t close = s_.find('>', at_);
      if (close == npos) return std::nullopt;
      at_ = close + 1;
      return Token{Kind::String, begin, at_};
    }
    if (c == '>') return peek(1) == '>' ? std::optional<Token>(take(Kind::Close, begin, 2)) : std::nullopt;
    if (c == '[' || c == '{') return take(Kind::Open, begin, 1);
    if (c == ']' || c == '}') return take(Kind::Close, begin, 1);
    if (c == ')') return std::nullopt;
    if (c == '/') ++at_;
    while (at_ < s_.size() && !isWhite(s_[at_]) && !isDelimiter(s_[at_])) ++at_;
    if (c == '/') return Token{Kind::Name, begin, at_};
    const bool number = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    return Token{number ? Kind::Number : Kind::Keyword, begin, at_};
  }
  size_t at() const { return at_; }

 private:
  char peek(size_t ahead) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }
  Token take(Kind kind, size_t begin, size_t length) {
    at_ += length;
    return {kind, begin, at_};
  }
  void skipBlanks() {
    while (at_ < s_.size()) {
      if (isWhite(s_[at_])) {
        ++at_;
      } else if (s_[at_] == '%') {
        while (at_ < s_.size() && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
      } else {
        break;
      }
    }
  }
  bool skipLiteral() {
    int depth = 0;
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '\\') {
        ++at_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  std::string_view s_;
  size_t at_;
};

std::string_view text(std::string_view s, const Token& t) { return s.substr(t.begin, t.end - t.begin); }

// A number as PDF writes it, whatever the process's locale.
std::optional<double> number(std::string_view s, const Token& t) {
  if (t.kind != Kind::Number) return std::nullopt;
  std::string_view digits = text(s, t);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double v = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::optional<long> whole(std::string_view s, const Token& t) {
  const auto v = number(s, t);
  if (!v || *v != std::floor(*v) || *v < 0) return std::nullopt;
  return static_cast<long>(*v);
}

// The bytes of a hex string token "<0E48>".
std::optional<std::string> hexBytes(std::string_view s, const Token& t) {
  if (t.kind != Kind::String || s[t.begin] != '<') return std::nullopt;
  std::string digits;
  for (char c : text(s, t).substr(1, t.end - t.begin - 2))
    if (!isWhite(c)) digits += c;
  if (digits.size() % 2) digits += '0';
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = digits.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return std::nullopt;
    out += static_cast<char>(v);
  }
  return out;
}

// From an open token, the end of the matching close.
std::optional<size_t> closing(std::string_view s, Lexer& lex) {
  int depth = 1;
  while (auto t = lex.next()) {
    if (t->kind == Kind::Open) ++depth;
    if (t->kind == Kind::Close && --depth == 0) return t->end;
    if (t->kind == Kind::Keyword && (text(s, *t) == "stream" || text(s, *t) == "endobj")) return std::nullopt;
  }
  return std::nullopt;
}

// The tokens of a dictionary's value for key, at its top level.
std::vector<Token> valueOf(std::string_view dict, std::string_view key) {
  Lexer lex(dict);
  int depth = 0;
  std::vector<Token> value;
  bool taking = false;
  while (auto t = lex.next()) {
    if (taking) {
      if (!value.empty() && depth == 1 && (t->kind == Kind::Name || t->kind == Kind::Close)) break;
      if (value.empty() && t->kind == Kind::Close) break;
      value.push_back(*t);
    }
    if (t->kind == Kind::Open) ++depth;
    if (t->kind == Kind::Close) --depth;
    if (!taking && depth == 1 && t->kind == Kind::Name && text(dict, *t) == key) taking = true;
  }
  return value;
}

// "12 0 R" as the value of key: 12.
std::optional<long> referenceOf(std::string_view dict, std::string_view key) {
  const std::vector<Token> v = valueOf(dict, key);
  if (v.size() != 3 || v[2].kind != Kind::Keyword || text(dict, v[2]) != "R") return std::nullopt;
  return whole(dict, v[0]);
}

// Whole-buffer inflating and deflating (libdeflate): a report's every page goes through both
// again here, after the engine deflated it once, in well under zlib's time.
class Deflate {
 public:
  Deflate() : in_(libdeflate_alloc_decompressor()), out_(libdeflate_alloc_compressor(1)) {}
  ~Deflate() {
    libdeflate_free_decompressor(in_);
    libdeflate_free_compressor(out_);
  }
  Deflate(const Deflate&) = delete;
  Deflate& operator=(const Deflate&) = delete;

  bool ok() const { return in_ && out_; }

  // The inflated data, valid until the next call.
  std::optional<std::string_view> inflated(std::string_view data) {
    if (!ok()) return std::nullopt;
    // Page contents shrink about twentyfold; the buffer, kept from page to page, grows when that
    // was too little.
    plain_.reserve(data.size() * 24);
    for (;;) {
      size_t used = 0, made = 0;
      const libdeflate_result r = libdeflate_zlib_decompress_ex(in_, data.data(), data.size(), plain_.data(),
                                                                plain_.size(), &used, &made);
      if (r == LIBDEFLATE_SUCCESS) return std::string_view(plain_.data(), made);
      if (r != LIBDEFLATE_INSUFFICIENT_SPACE || plain_.size() > (size_t{1} << 31)) return std::nullopt;
      plain_.reserve(plain_.size() * 2 + (1 << 16));
    }
  }

  std::string deflated(std::string_view data) {
    packed_.reserve(libdeflate_zlib_compress_bound(out_, data.size()));
    const size_t made = libdeflate_zlib_compress(out_, data.data(), data.size(), packed_.data(), packed_.size());
    return std::string(packed_.data(), made);
  }

 private:
  // A buffer that grows without clearing what it holds.
  class Buffer {
   public:
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    void reserve(size_t size) {
      if (size <= size_) return;
      bytes_ = std::make_unique_for_overwrite<char[]>(size);
      size_ = size;
    }

   private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
  };

  libdeflate_decompressor* in_;
  libdeflate_compressor* out_;
  Buffer plain_, packed_;
};

// ---- The file: its objects in file order, rewritten with a new cross-reference table.

class File {
 public:
  explicit File(std::string_view data) : data_(data) {}

  bool parse() {
    const size_t start = data_.rfind("startxref");
    if (start == npos) return false;
    Lexer tail(data_, start + 9);
    auto at = tail.next();
    if (!at || !whole(data_, *at)) return false;
    xref_ = static_cast<size_t>(*whole(data_, *at));
    if (xref_ >= data_.size()) return false;
    Lexer lex(data_, xref_);
    auto word = lex.next();
    if (!word || text(data_, *word) != "xref") return false;
    for (;;) {
      auto first = lex.next();
      if (!first) return false;
      if (first->kind == Kind::Keyword && text(data_, *first) == "trailer") break;
      auto count = lex.next();
      if (!count || !whole(data_, *first) || !whole(data_, *count)) return false;
      for (long i = 0; i < *whole(data_, *count); ++i) {
        auto offset = lex.next(), generation = lex.next(), kind = lex.next();
        if (!offset || !generation || !kind || !whole(data_, *offset) || !whole(data_, *generation)) return false;
        entries_[*whole(data_, *first) + i] = {static_cast<size_t>(*whole(data_, *offset)),
                                              *whole(data_, *generation), text(data_, *kind) == "n"};
      }
    }
    auto open = lex.next();
    if (!open || open->kind != Kind::Open) return false;
    const auto end = closing(data_, lex);
    if (!end) return false;
    trailer_ = data_.substr(open->begin, *end - open->begin);
    // Qt writes one table; a file updated since is not one of ours.
    if (!valueOf(trailer_, "/Prev").empty()) return false;
    for (const auto& [num, e] : entries_)
      if (e.used) {
        if (e.offset >= xref_) return false;
        order_.push_back(num);
      }
    std::sort(order_.begin(), order_.end(),
              [&](long a, long b) { return entries_.find(a)->second.offset < entries_.find(b)->second.offset; });
    for (size_t i = 0; i < order_.size(); ++i) {
      Entry& e = entries_[order_[i]];
      e.end = i + 1 < order_.size() ? entries_[order_[i + 1]].offset : xref_;
      Lexer head(data_, e.offset);
      auto n = head.next(), g = head.next(), obj = head.next();
      if (!n || !g || !obj || whole(data_, *n) != order_[i] || text(data_, *obj) != "obj") return false;
      e.body = head.at();
    }
    return !order_.empty();
  }

  // The object's bytes after "N G obj", up to the next object.
  std::optional<std::string_view> body(long num) const {
    auto it = entries_.find(num);
    if (it == entries_.end() || !it->second.used) return std::nullopt;
    return data_.substr(it->second.body, it->second.end - it->second.body);
  }
  // The object's dictionary, "<< ... >>"; empty when it has none.
  std::string_view dict(long num) const {
    const auto b = body(num);
    if (!b) return {};
    Lexer lex(*b);
    auto open = lex.next();
    if (!open || open->kind != Kind::Open || text(*b, *open) != "<<") return {};
    const auto end = closing(*b, lex);
    return end ? b->substr(open->begin, *end - open->begin) : std::string_view();
  }

  // A stream object's dictionary and its data as written.
  struct RawStream {
    std::string_view dict, data;
    bool flate = false;
  };
  std::optional<RawStream> raw(long num) const {
    const auto b = body(num);
    if (!b) return std::nullopt;
    Lexer lex(*b);
    auto open = lex.next();
    if (!open || open->kind != Kind::Open) return std::nullopt;
    const auto end = closing(*b, lex);
    if (!end) return std::nullopt;
    RawStream s;
    s.dict = b->substr(open->begin, *end - open->begin);
    auto word = lex.next();
    if (!word || text(*b, *word) != "stream") return std::nullopt;
    size_t at = word->end;
    if (at < b->size() && (*b)[at] == '\r') ++at;
    if (at < b->size() && (*b)[at] == '\n') ++at;
    std::optional<long> bytes;
    const std::vector<Token> v = valueOf(s.dict, "/Length");
    if (v.size() == 1) bytes = whole(s.dict, v[0]);
    if (v.size() == 3 && text(s.dict, v[2]) == "R")
      if (const auto length = whole(s.dict, v[0])) bytes = lengthOf(*length);
    if (!bytes || at + static_cast<size_t>(*bytes) > b->size()) return std::nullopt;
    s.data = b->substr(at, static_cast<size_t>(*bytes));
    const std::vector<Token> filter = valueOf(s.dict, "/Filter");
    if (filter.size() > 1 || (filter.size() == 1 && text(s.dict, filter[0]) != "/FlateDecode")) return std::nullopt;
    s.flate = filter.size() == 1;
    return s;
  }

  // Replaces object num with a stream of these bytes, deflated or not.
  void replace(long num, std::string_view bytes, bool compressed) {
    std::string& obj = replaced_[num];
    obj = std::to_string(num) + " 0 obj\n<<\n/Length " + std::to_string(bytes.size()) + "\n" +
          (compressed ? "/Filter /FlateDecode\n" : "") + ">>\nstream\n";
    obj += bytes;
    obj += "\nendstream\nendobj\n";
  }

  // Replaces object num with this dictionary (or any other direct object).
  void replaceWith(long num, std::string_view object) {
    replaced_[num] = std::to_string(num) + " 0 obj\n" + std::string(object) + "\nendobj\n";
  }
  // A new stream object of these bytes, deflated or not; its number.
  long add(std::string_view bytes, bool compressed) {
    const long num = (entries_.empty() ? 1 : entries_.rbegin()->first + 1) + static_cast<long>(added_.size());
    std::string& obj = added_.emplace_back();
    obj = std::to_string(num) + " 0 obj\n<<\n/Length " + std::to_string(bytes.size()) + "\n" +
          (compressed ? "/Filter /FlateDecode\n" : "") + ">>\nstream\n";
    obj += bytes;
    obj += "\nendstream\nendobj\n";
    return num;
  }
  // Leaves object num out of the file.
  void drop(long num) { dropped_.insert(num); }

  std::string_view trailer() const { return trailer_; }
  std::vector<long> objects() const { return order_; }

  std::string write() const {
    std::string out(data_.substr(0, entries_.at(order_.front()).offset));
    std::map<long, size_t> at;
    for (long num : order_) {
      if (dropped_.count(num)) continue;
      at[num] = out.size();
      const Entry& e = entries_.at(num);
      auto r = replaced_.find(num);
      if (r != replaced_.end()) {
        out += r->second;
      } else {
        out += data_.substr(e.offset, e.end - e.offset);
      }
    }
    const long first = entries_.empty() ? 1 : entries_.rbegin()->first + 1;
    for (size_t i = 0; i < added_.size(); ++i) {
      at[first + static_cast<long>(i)] = out.size();
      out += added_[i];
    }
    const size_t xref = out.size();
    const long size = first + static_cast<long>(added_.size());
    out += "xref\n0 " + std::to_string(size) + "\n";
    char line[32];
    for (long num = 0; num < size; ++num) {
      auto e = entries_.find(num);
      if (num >= first)
        std::snprintf(line, sizeof line, "%010zu %05d n \n", at[num], 0);
      else if (dropped_.count(num))
        std::snprintf(line, sizeof line, "%010d %05d f \n", 0, 1);
      else if (e != entries_.end() && e->second.used)
        std::snprintf(line, sizeof line, "%010zu %05ld n \n", at[num], e->second.generation);
      else if (e != entries_.end())
        std::snprintf(line, sizeof line, "%010zu %05ld f \n", e->second.offset, e->second.generation);
      else
        std::snprintf(line, sizeof line, "%010d %05d f \n", 0, 65535);
      out += line;
    }
    out += "trailer\n";
    if (added_.empty()) {
      out += trailer_;
    } else {
      // The trailer's /Size counts the objects added.
      const std::vector<Token> v = valueOf(trailer_, "/Size");
      if (v.size() != 1) throw std::runtime_error("trailer without /Size");
      out += trailer_.substr(0, v[0].begin);
      out += std::to_string(size);
      out += trailer_.substr(v[0].end);
    }
    out += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  struct Entry {
    size_t offset = 0;
    long generation = 0;
    bool used = false;
    size_t body = 0, end = 0;
  };

  // An indirect length: the number object num holds.
  std::optional<long> lengthOf(long num) const {
    const auto b = body(num);
    if (!b) return std::nullopt;
    Lexer lex(*b);
    auto t = lex.next();
    return t ? whole(*b, *t) : std::nullopt;
  }

  std::string_view data_;
  size_t xref_ = 0;
  std::map<long, Entry> entries_;
  std::vector<long> order_;
  std::string_view trailer_;
  std::map<long, std::string> replaced_;
  std::vector<std::string> added_;
  std::set<long> dropped_;
};

// The page objects in page order.
bool collectPages(const File& file, long node, std::vector<long>& pages, int depth = 0) {
  const std::string_view d = file.dict(node);
  const std::vector<Token> type = valueOf(d, "/Type");
  if (type.size() != 1 || depth > 32) return false;
  if (text(d, type[0]) == "/Page") {
    pages.push_back(node);
    return true;
  }
  if (text(d, type[0]) != "/Pages") return false;
  const std::vector<Token> kids = valueOf(d, "/Kids");
  if (kids.size() < 2 || (kids.size() - 2) % 3 != 0) return false;
  for (size_t i = 1; i + 3 < kids.size(); i += 3) {
    const auto kid = whole(d, kids[i]);
    if (!kid || text(d, kids[i + 2]) != "R" || !collectPages(file, *kid, pages, depth + 1)) return false;
  }
  return true;
}

// ---- A page's content: the marked runs' texts put round their glyphs.

// A page's content is mostly glyphs ("x y Td <0012> Tj" each): it is searched for the few
// operators that matter rather than read token by token. An operator's letters cannot occur in
// the hex strings and names around it, so a word standing alone is that operator.
bool standsAlone(std::string_view s, size_t at, size_t length) {
  const bool before = at == 0 || isWhite(s[at - 1]) || isDelimiter(s[at - 1]);
  const bool after = at + length >= s.size() || isWhite(s[at + length]) || isDelimiter(s[at + length]);
  return before && after;
}

// The first word standing alone in s[from, to).
size_t findOperator(std::string_view s, std::string_view word, size_t from, size_t to = npos) {
  to = std::min(to, s.size());
  if (from >= to) return npos;
  const std::string_view part = s.substr(0, to);
  for (size_t at = part.find(word, from); at != npos; at = part.find(word, at + 1))
    if (standsAlone(s, at, word.size())) return at;
  return npos;
}

// The begin of the count tokens before at (operands), nullopt when fewer stand there.
std::optional<std::vector<Token>> operandsBefore(std::string_view s, size_t at, size_t count) {
  std::vector<Token> out(count);
  for (size_t i = count; i-- > 0;) {
    while (at > 0 && isWhite(s[at - 1])) --at;
    const size_t end = at;
    while (at > 0 && !isWhite(s[at - 1]) && !isDelimiter(s[at - 1])) --at;
    if (at == end) return std::nullopt;
    out[i] = {Kind::Number, at, end};
  }
  return out;
}

bool isMarkColour(std::string_view s, const std::vector<Token>& operands) {
  if (operands.size() != 3) return false;
  const QColor mark = markColour();
  const double want[3] = {mark.redF(), mark.greenF(), mark.blueF()};
  for (size_t i = 0; i < 3; ++i) {
    const auto v = number(s, operands[i]);
    if (!v || std::abs(*v - want[i]) > 5e-7) return false;
  }
  return true;
}

std::string actualText(const QString& text) {
  if (text.isEmpty()) return "/Span<</ActualText<>>>BDC";
  std::string hex = "/Span<</ActualText<FEFF";
  char unit[8];
  for (QChar c : text) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c.unicode()));
    hex += unit;
  }
  return hex + ">>>BDC";
}

struct Edit {
  size_t begin, end;
  std::string text;
  bool span;  // a span's BDC or EMC, rather than the mark colour's black
};

// The glyphs of the text object from begin (just after its BT) shown as "<0012> Tj" each: where
// each operand begins and its operator ends; end is set to where its ET begins. Synthetic bold
// shows them again, inside a span of its own, after the first showing: that span is not counted.
// nullopt for a showing of another kind, or no ET.
struct Shown {
  size_t begin, end;
};
std::optional<std::vector<Shown>> glyphsShown(std::string_view s, size_t begin, size_t& end) {
  std::vector<Shown> shown;
  // One look at each T: ET, Td, Tj, Tf, Tm and TJ are the only words holding one.
  size_t at = s.find('T', begin);
  for (; at != npos && at + 1 < s.size(); at = s.find('T', at + 1)) {
    if (at > begin && s[at - 1] == 'E' && standsAlone(s, at - 1, 2)) break;
    const char second = s[at + 1];
    if ((second != 'j' && second != 'J') || !standsAlone(s, at, 2)) continue;
    if (second == 'J') return std::nullopt;
    size_t close = at;
    while (close > begin && isWhite(s[close - 1])) --close;
    if (close == begin || s[close - 1] != '>') return std::nullopt;
    const size_t open = s.rfind('<', close - 1);
    if (open == npos || open < begin) return std::nullopt;
    shown.push_back({open, at + 2});
  }
  if (at == npos || at + 1 >= s.size()) return std::nullopt;
  end = at - 1;
  const std::string_view block = s.substr(begin, end - begin);
  if (block.find('\'') != npos || block.find('"') != npos) return std::nullopt;
  const size_t own = findOperator(s, "BDC", begin, end);
  if (own != npos)
    while (!shown.empty() && shown.back().begin > own) shown.pop_back();
  return shown;
}

// The page's content with its marked runs' spans, and black for the mark colour, into out;
// false when nothing in it is marked. Each glyph run Qt draws is "q", its colour "... scn", then a text
// object "BT ... ET"; a run drawn another way (as paths, for a font that may not be embedded)
// has no text object before the next colour, and the page's spans are then left out.
bool markedContent(std::string_view s, const std::vector<MarkedRun>& runs, std::string& out) {
  std::vector<Edit> edits;
  size_t run = 0;
  bool whole = true;
  for (size_t at = findOperator(s, "scn", 0); at != npos; at = findOperator(s, "scn", at + 3)) {
    const auto operands = operandsBefore(s, at, 3);
    if (!operands || !isMarkColour(s, *operands)) continue;
    edits.push_back({operands->front().begin, operands->back().end, "0 0 0", false});
    const size_t bt = findOperator(s, "BT", at + 3);
    const size_t next = findOperator(s, "scn", at + 3, bt);
    size_t et = npos;
    const auto shown = bt == npos || next != npos ? std::nullopt : glyphsShown(s, bt + 2, et);
    if (et == npos || run >= runs.size()) {
      whole = false;
      ++run;
      continue;
    }
    size_t glyphs = 0;
    for (const TextSpan& span : runs[run]) glyphs += static_cast<size_t>(std::max(0, span.glyphs));
    if (!shown || shown->size() != glyphs) {
      whole = false;
    } else {
      size_t g = 0;
      for (const TextSpan& span : runs[run]) {
        if (span.text && span.glyphs > 0) {
          const Shown& first = (*shown)[g];
          const Shown& last = (*shown)[g + static_cast<size_t>(span.glyphs) - 1];
          edits.push_back({first.begin, first.begin, actualText(*span.text) + "\n", true});
          edits.push_back({last.end, last.end, "\nEMC", true});
        }
        g += static_cast<size_t>(std::max(0, span.glyphs));
      }
    }
    ++run;
    at = et;
  }
  if (run != runs.size()) whole = false;
  if (edits.empty()) return false;
  out.clear();
  out.reserve(s.size() + edits.size() * 24);
  size_t at = 0;
  for (const Edit& e : edits) {
    if (e.span && !whole) continue;
    out.append(s.substr(at, e.begin - at));
    out += e.text;
    at = e.end;
  }
  out.append(s.substr(at));
  return true;
}

// A page's content deflated again with its marked runs' spans; nullopt when it stays as it is.
// marked is scratch space kept between pages.
std::optional<std::string> markedPage(Deflate& deflate, std::string_view compressed,
                                      const std::vector<MarkedRun>& runs, std::string& marked) {
  const auto plain = deflate.inflated(compressed);
  if (!plain || !markedContent(*plain, runs, marked)) return std::nullopt;
  return deflate.deflated(marked);
}

// ---- ToUnicode maps: the positional forms read as their characters.

std::optional<std::string> withFormsMapped(std::string_view s) {
  struct Entry {
    std::string source;  // the hex string as written
    std::u16string text;
  };
  std::vector<Entry> entries;
  size_t from = npos, to = 0;
  bool forms = false;
  std::optional<Token> before;
  auto units = [](const std::string& bytes) {
    std::u16string u;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      u += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    return u;
  };
  auto add = [&](const std::string& source, std::u16string u) {
    for (char16_t& c : u)
      if (char16_t base = thaiFormBase(c)) {
        c = base;
        forms = true;
      }
    entries.push_back({source, std::move(u)});
  };
  auto code = [](const std::string& bytes) {
    unsigned long v = 0;
    for (char c : bytes) v = v << 8 | static_cast<unsigned char>(c);
    return v;
  };
  auto sourceHex = [](unsigned long v, size_t digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "<%0*lX>", static_cast<int>(digits), v);
    return std::string(buf);
  };
  Lexer lex(s);
  while (auto t = lex.next()) {
    const std::string_view word = text(s, *t);
    const bool chars = word == "beginbfchar", ranges = word == "beginbfrange";
    if (chars || ranges) {
      if (!before || before->kind != Kind::Number) return std::nullopt;
      from = std::min(from, before->begin);
      for (;;) {
        auto a = lex.next();
        if (!a) return std::nullopt;
        if (text(s, *a) == (chars ? "endbfchar" : "endbfrange")) {
          to = a->end;
          break;
        }
        const auto low = hexBytes(s, *a);
        if (!low) return std::nullopt;
        if (chars) {
          auto d = lex.next();
          const auto dst = d ? hexBytes(s, *d) : std::nullopt;
          if (!dst) return std::nullopt;
          add(std::string(text(s, *a)), units(*dst));
          continue;
        }
        auto b = lex.next(), d = lex.next();
        const auto high = b ? hexBytes(s, *b) : std::nullopt;
        if (!high || !d) return std::nullopt;
        const size_t digits = 2 * low->size();
        const unsigned long first = code(*low), last = code(*high);
        if (last < first || last - first > 0xFFFF) return std::nullopt;
        if (d->kind == Kind::Open) {
          for (unsigned long c = first;; ++c) {
            auto item = lex.next();
            if (!item) return std::nullopt;
            if (item->kind == Kind::Close) break;
            const auto dst = hexBytes(s, *item);
            if (!dst || c > last) return std::nullopt;
            add(sourceHex(c, digits), units(*dst));
          }
        } else {
          const auto dst = hexBytes(s, *d);
          if (!dst || dst->size() < 2) return std::nullopt;
          std::u16string u = units(*dst);
          for (unsigned long c = first; c <= last; ++c) {
            add(sourceHex(c, digits), u);
            ++u.back();
          }
        }
      }
    }
    before = t;
  }
  if (!forms) return std::nullopt;
  std::string out(s.substr(0, from));
  for (size_t i = 0; i < entries.size(); i += 100) {
    const size_t n = std::min<size_t>(100, entries.size() - i);
    out += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      out += entries[k].source + " <";
      char unit[8];
      for (char16_t c : entries[k].text) {
        std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
        out += unit;
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out.append(s.substr(to));
  return out;
}


// The fonts' positional forms read as the characters they are forms of.
void mapForms(File& file) {
  std::set<long> maps;
  for (long num : file.objects())
    if (auto m = referenceOf(file.dict(num), "/ToUnicode")) maps.insert(*m);
  std::optional<Deflate> deflate;  // the engine writes these maps as they are
  for (long num : maps) {
    const auto stream = file.raw(num);
    if (stream && stream->flate && !deflate) deflate.emplace();
    const auto plain = !stream ? std::nullopt : stream->flate ? deflate->inflated(stream->data) : stream->data;
    if (!plain) continue;
    if (auto mapped = withFormsMapped(*plain))
      file.replace(num, stream->flate ? deflate->deflated(*mapped) : *mapped, stream->flate);
  }
}

// A file as the engine writes it, of so many pages: its objects, its page tree's root and its
// pages in page order.
struct Document {
  File file;
  long tree = 0;
  std::vector<long> pages;
};
std::optional<Document> parsed(std::string_view pdf, size_t pages) {
  Document d{File(pdf), 0, {}};
  if (!d.file.parse()) return std::nullopt;
  const auto root = referenceOf(d.file.trailer(), "/Root");
  const auto tree = root ? referenceOf(d.file.dict(*root), "/Pages") : std::nullopt;
  if (!tree || !collectPages(d.file, *tree, d.pages) || d.pages.size() != pages) return std::nullopt;
  d.tree = *tree;
  return d;
}

std::optional<std::string> rewrite(std::string_view pdf, const MarkedPages& pages) {
  auto document = parsed(pdf, pages.size());
  if (!document) return std::nullopt;
  File& file = document->file;
  const std::vector<long>& pageObjects = document->pages;

  // The pages with marked runs, done on every core: a report's thousand pages are inflated,
  // marked and deflated again.
  struct Page {
    const std::vector<MarkedRun>* runs;
    long contents;
    std::optional<std::string> content;
  };
  std::vector<Page> work;
  for (size_t i = 0; i < pages.size(); ++i)
    if (!pages[i].empty())
      if (const auto contents = referenceOf(file.dict(pageObjects[i]), "/Contents"))
        work.push_back({&pages[i], *contents, std::nullopt});
  std::atomic<size_t> next{0};
  auto mark = [&] {
    if (next >= work.size()) return;
    Deflate deflate;
    if (!deflate.ok()) return;
    std::string marked;
    for (size_t i; (i = next++) < work.size();) {
      const auto stream = file.raw(work[i].contents);
      try {
        if (stream && stream->flate) work[i].content = markedPage(deflate, stream->data, *work[i].runs, marked);
      } catch (const std::exception&) {  // the page reads as its glyphs say
      }
    }
  };
  std::vector<std::thread> helpers;
  if (work.size() >= 16)
    for (unsigned i = 1; i < std::min(4u, std::thread::hardware_concurrency()); ++i) helpers.emplace_back(mark);
  mark();
  for (std::thread& t : helpers) t.join();
  for (const Page& p : work)
    if (p.content) file.replace(p.contents, *p.content, true);

  mapForms(file);
  return file.write();
}


// ---- Page texts written by us.

// A number as the engine writes it: whole, or nine digits in all, cut rather than rounded. Readers
// place glyphs at fractions of a pixel, so the same place written otherwise can draw a glyph a
// fraction of a pixel over. Writes at most 22 characters at out; returns their end.
char* putNumber(char* out, double v) {
  if (!std::isfinite(v) || std::abs(v) > 4294967295.0) {
    *out++ = '0';
    return out;
  }
  if (v < 0) {
    *out++ = '-';
    v = -v;
  }
  double whole = 0;
  const double fraction = std::modf(v, &whole);
  auto units = static_cast<uint32_t>(whole);
  int billionths = static_cast<int>(fraction * 1000000000);
  if (billionths == 1000000000) {
    ++units;
    billionths = 0;
  }
  char digits[16];
  int n = 0;
  for (; units; units /= 10) digits[n++] = static_cast<char>('0' + units % 10);
  int place = 100000000;
  if (n == 0) *out++ = '0';
  while (n) {
    *out++ = digits[--n];
    place /= 10;
    billionths /= 10;
  }
  if (billionths) {
    *out++ = '.';
    for (; place; place /= 10) *out++ = static_cast<char>('0' + (billionths / place) % 10);
  }
  return out;
}

// "x y Td <id> Tj" at glyph line start: where its operator ends (after Tj), nullopt when the line
// is otherwise.
struct GlyphLine {
  double x = 0, y = 0;
  size_t begin = 0, end = 0;
};
std::optional<GlyphLine> glyphLine(std::string_view s, size_t td) {
  const auto operands = operandsBefore(s, td, 2);
  if (!operands) return std::nullopt;
  Lexer lex(s, td + 2);
  auto hex = lex.next(), tj = lex.next();
  if (!hex || !tj || hex->kind != Kind::String || text(s, *tj) != "Tj") return std::nullopt;
  const auto x = number(s, (*operands)[0]), y = number(s, (*operands)[1]);
  if (!x || !y) return std::nullopt;
  return GlyphLine{*x, *y, (*operands)[0].begin, tj->end};
}

std::optional<ProbedPage> probe(std::string_view s) {
  ProbedPage out;
  const size_t cm = findOperator(s, "cm", 0);
  if (cm == npos) return std::nullopt;
  const size_t lineStart = s.rfind('\n', cm);
  out.matrix = std::string(s.substr(lineStart == npos ? 0 : lineStart + 1, cm + 2 - (lineStart == npos ? 0 : lineStart + 1)));
  const size_t bt = findOperator(s, "BT", cm);
  const size_t et = bt == npos ? npos : findOperator(s, "ET", bt);
  if (et == npos || findOperator(s, "BT", et) != npos) return std::nullopt;
  Lexer lex(s, bt + 2);
  auto name = lex.next();
  if (!name || name->kind != Kind::Name) return std::nullopt;
  out.face.name = std::string(text(s, *name));
  const size_t td = findOperator(s, "Td", name->end, et);
  const auto first = td == npos ? std::nullopt : glyphLine(s, td);
  if (!first || first->x != 0 || first->y != 0) return std::nullopt;
  out.face.header = std::string(s.substr(name->end, first->begin - name->end));
  const size_t tm = findOperator(s, "Tm", name->end, first->begin);
  const auto m = tm == npos ? std::nullopt : operandsBefore(s, tm, 6);
  if (!m) return std::nullopt;
  double v[6];
  for (size_t i = 0; i < 6; ++i) {
    const auto n = number(s, (*m)[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  if (v[0] <= 0 || v[1] != 0 || v[3] != -1 || v[4] != 0 || v[5] != 0) return std::nullopt;
  out.face.stretch = v[0];
  out.face.slant = v[2];
  const std::string_view rest = s.substr(first->end, et - first->end);
  if (rest.find_first_not_of(" \n") == npos) return out;
  // The engine's own bold: the glyphs shown again a little to the right, in a span of no text.
  const size_t td2 = findOperator(s, "Td", first->end, et);
  const auto second = td2 == npos ? std::nullopt : glyphLine(s, td2);
  if (!second || second->y != 0 || findOperator(s, "Td", second->end, et) != npos) return std::nullopt;
  out.face.bold = true;
  out.face.boldHeader = std::string(s.substr(first->end, second->begin - first->end));
  out.face.boldStart = -second->x;
  out.face.boldTrailer = std::string(s.substr(second->end, et - second->end));
  return out;
}

// The face names and object numbers of a resource dictionary's /Font.
std::map<std::string, long, std::less<>> fontsOf(std::string_view resources) {
  std::map<std::string, long, std::less<>> out;
  const std::vector<Token> v = valueOf(resources, "/Font");
  for (size_t i = 1; i + 3 < v.size(); i += 4)
    if (v[i].kind == Kind::Name && text(resources, v[i + 3]) == "R")
      if (const auto num = whole(resources, v[i + 1])) out[std::string(text(resources, v[i]))] = *num;
  return out;
}

std::optional<std::string> ownText(std::string_view pdf, const OwnText& own) {
  auto document = parsed(pdf, own.pages.size() + 1);  // and the last page
  if (!document) return std::nullopt;
  File& file = document->file;
  const std::vector<long>& pageObjects = document->pages;

  // The last page: one text object per face, its glyphs numbered as the streams have them.
  const long last = pageObjects.back();
  const std::string_view lastPage = file.dict(last);
  const auto contents = referenceOf(lastPage, "/Contents"), resources = referenceOf(lastPage, "/Resources");
  const auto stream = contents ? file.raw(*contents) : std::nullopt;
  if (!stream || !resources) return std::nullopt;
  Deflate deflate;
  const auto plain = stream->flate ? deflate.inflated(stream->data) : std::optional<std::string_view>(stream->data);
  if (!plain) return std::nullopt;
  const std::string_view s = *plain;
  const auto fonts = fontsOf(file.dict(*resources));
  std::string names;  // for every page's resources
  size_t at = 0;
  for (const OwnText::Face& face : own.faces) {
    if (face.ids.empty()) continue;
    const size_t bt = findOperator(s, "BT", at);
    if (bt == npos) return std::nullopt;
    Lexer lex(s, bt + 2);
    auto name = lex.next();
    if (!name || name->kind != Kind::Name) return std::nullopt;
    const auto font = fonts.find(text(s, *name));
    size_t et = npos;
    const auto shown = glyphsShown(s, bt + 2, et);
    if (font == fonts.end() || !shown || shown->size() < face.ids.size()) return std::nullopt;
    for (size_t g = 0; g < face.ids.size(); ++g) {
      const auto bytes = hexBytes(s, Token{Kind::String, (*shown)[g].begin, s.find('>', (*shown)[g].begin) + 1});
      if (!bytes || bytes->size() != 2 ||
          ((static_cast<unsigned char>((*bytes)[0]) << 8) | static_cast<unsigned char>((*bytes)[1])) != face.ids[g])
        return std::nullopt;
    }
    names += " " + face.name + " " + std::to_string(font->second) + " 0 R";
    at = et + 2;
  }

  // Every other page: its own content within a q and Q (so that ours starts from the page's first
  // state whatever the engine's leaves), then ours, with our names for the faces.
  const long save = file.add("q\n", false);
  for (size_t i = 0; i < own.pages.size(); ++i) {
    if (own.pages[i].empty()) continue;
    const std::string_view page = file.dict(pageObjects[i]);
    const std::vector<Token> c = valueOf(page, "/Contents");
    const auto res = referenceOf(page, "/Resources");
    if (c.size() != 3 || !res) return std::nullopt;
    const std::string_view dict = file.dict(*res);
    const std::vector<Token> f = valueOf(dict, "/Font");
    if (f.empty() || text(dict, f[0]) != "<<") return std::nullopt;
    const long added = file.add(own.pages[i], true);
    file.replaceWith(pageObjects[i], std::string(page.substr(0, c[0].begin)) + "[" + std::to_string(save) + " 0 R " +
                                         std::string(page.substr(c[0].begin, c[2].end - c[0].begin)) + " " +
                                         std::to_string(added) + " 0 R]" + std::string(page.substr(c[2].end)));
    file.replaceWith(*res, std::string(dict.substr(0, f[0].end)) + names + std::string(dict.substr(f[0].end)));
  }

  // The last page goes: out of the page tree (flat, as the engine writes it) and the file.
  const std::string_view pages = file.dict(document->tree);
  const std::vector<Token> kids = valueOf(pages, "/Kids"), count = valueOf(pages, "/Count");
  if (kids.size() != 3 * pageObjects.size() + 2 || count.size() != 1 || whole(pages, kids[kids.size() - 4]) != last)
    return std::nullopt;
  file.replaceWith(document->tree, std::string(pages.substr(0, kids[kids.size() - 4].begin)) +
                              std::string(pages.substr(kids[kids.size() - 2].end, count[0].begin - kids[kids.size() - 2].end)) +
                              std::to_string(own.pages.size()) + std::string(pages.substr(count[0].end)));
  file.drop(last);
  file.drop(*contents);
  file.drop(*resources);
  if (const auto annots = referenceOf(lastPage, "/Annots")) file.drop(*annots);

  mapForms(file);
  return file.write();
}

bool writeFile(const QString& path, std::string_view bytes) {
  // Written beside it and renamed over it, so a failure leaves the file as it was.
  const QString part = path + QStringLiteral(".part");
  QFile file(part);
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
  file.close();
  std::error_code error;
  if (written) std::filesystem::rename(part.toStdString(), path.toStdString(), error);
  if (!written || error) {
    QFile::remove(part);
    return false;
  }
  return true;
}

// The file at path rewritten by edit; false when edit refuses it (the file is then as it was).
bool rewriteFile(const QString& path, const std::function<std::optional<std::string>(std::string_view)>& edit) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  in.close();
  const auto out = edit(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return out && writeFile(path, *out);
}

}  // namespace

QColor markColour() { return QColor(1, 1, 1); }

char16_t thaiFormBase(char16_t code) {
  // Thai fonts map their positional forms here: the consonants without their descenders, the
  // upper vowels and marks moved left, the tone marks lowered (and lowered and moved left), the
  // lower vowels lowered.
  static constexpr char16_t kBases[] = {
      0x0E10, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,
      0x0E4C, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E0D, 0x0E31, 0x0E4D,
      0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E38, 0x0E39, 0x0E3A};
  if (code < 0xF700 || code >= 0xF700 + std::size(kBases)) return 0;
  return kBases[code - 0xF700];
}

std::optional<std::string> withActualText(std::string_view pdf, const MarkedPages& pages) {
  try {
    return rewrite(pdf, pages);
  } catch (const std::exception&) {  // out of memory: the file stays as the engine wrote it
    return std::nullopt;
  }
}

std::optional<ProbedPage> probedPage(std::string_view content) {
  try {
    return probe(content);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> lastStream(std::string_view bytes) {
  const size_t end = bytes.rfind("endstream");
  const size_t begin = end == npos ? npos : bytes.rfind(">>\nstream\n", end);
  if (begin == npos) return std::nullopt;
  const size_t dict = bytes.rfind("<<", begin);
  const std::string_view data = bytes.substr(begin + 10, end - begin - 10);
  if (dict == npos || bytes.substr(dict, begin - dict).find("/FlateDecode") == npos) return std::string(data);
  Deflate deflate;
  const auto plain = deflate.inflated(data);
  return plain ? std::optional<std::string>(*plain) : std::nullopt;
}

class PageText::Deflater : public Deflate {};

constexpr size_t kWritten = 1024;

PageText::PageText() : deflate_(std::make_unique<Deflater>()), written_(std::make_unique<Written[]>(kWritten)) {}

char* PageText::putStep(char* out, double step) {
  uint64_t bits = 0;
  std::memcpy(&bits, &step, sizeof bits);
  Written& w = written_[(bits ^ bits >> 29 ^ bits >> 41) % kWritten];
  if (w.step != step || w.length == 0) {
    w.length = static_cast<uint8_t>(putNumber(w.text, step) - w.text);
    w.step = step;
  }
  std::memcpy(out, w.text, w.length);
  return out + w.length;
}
PageText::~PageText() = default;

void PageText::begin(std::string_view matrix) {
  plain_.clear();
  runs_ = 0;
  plain_ += "Q\nq\n";
  plain_ += matrix;
  plain_ += "\n0 0 0 rg\n";
}

void PageText::run(std::string_view name, const FaceStyle& face, const std::vector<uint16_t>& ids,
                   const std::vector<QPointF>& at, const MarkedRun& spans) {
  ++runs_;
  plain_ += "BT\n";
  plain_ += name;
  plain_ += face.header;
  // As the engine places glyphs: at whole 64ths of a dot, shown one by one from the last.
  auto show = [&](size_t i, double& lastX, double& lastY) {
    const double y = std::trunc(at[i].y() * 64) / 64;
    double x = std::trunc(at[i].x() * 64) / 64;
    x = (x + face.slant * y) / face.stretch;
    char line[64];
    char* end = putStep(line, x - lastX);
    *end++ = ' ';
    end = putStep(end, lastY - y);
    static constexpr char kHex[] = "0123456789ABCDEF";
    const unsigned id = ids[i];
    const char tail[] = {' ', 'T', 'd', ' ', '<', kHex[id >> 12 & 15], kHex[id >> 8 & 15], kHex[id >> 4 & 15],
                         kHex[id & 15], '>', ' ', 'T', 'j', '\n'};
    std::memcpy(end, tail, sizeof tail);
    plain_.append(line, static_cast<size_t>(end - line) + sizeof tail);
    lastX = x;
    lastY = y;
  };
  double lastX = 0, lastY = 0;
  size_t g = 0;
  for (const TextSpan& span : spans) {
    const size_t n = static_cast<size_t>(std::max(0, span.glyphs));
    if (g + n > ids.size()) break;
    if (span.text && n > 0) plain_ += actualText(*span.text) + "\n";
    for (size_t k = 0; k < n; ++k) show(g + k, lastX, lastY);
    if (span.text && n > 0) plain_ += "EMC\n";
    g += n;
  }
  for (; g < ids.size(); ++g) show(g, lastX, lastY);
  if (face.bold) {
    plain_ += face.boldHeader;
    lastX = face.boldStart;
    lastY = 0;
    for (size_t i = 0; i < ids.size(); ++i) show(i, lastX, lastY);
    plain_ += face.boldTrailer;
  }
  plain_ += "ET\n";
}

std::string PageText::finish() {
  if (runs_ == 0) return {};
  plain_ += "Q\n";
  return deflate_->deflated(plain_);
}

std::optional<std::string> withOwnText(std::string_view pdf, const OwnText& text) {
  try {
    return ownText(pdf, text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool addOwnText(const QString& path, const OwnText& text) {
  return rewriteFile(path, [&](std::string_view pdf) { return withOwnText(pdf, text); });
}

bool addActualText(const QString& path, const MarkedPages& pages) {
  return rewriteFile(path, [&](std::string_view pdf) { return withActualText(pdf, pages); });
}

}  // namespace quiln::platform::pdf
