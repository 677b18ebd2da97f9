// The built-in key compiler: enough xBase for the keys of the table catalogue.
#include <cctype>

#include "runtime/rdd/workarea.h"
#include "runtime/text/casefold.h"

namespace quiln::rdd {

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string upper(std::string s) {
  text::upperInPlace(s);
  return s;
}

// Splits at sep outside parentheses.
std::vector<std::string> splitTop(std::string_view s, char sep) {
  std::vector<std::string> parts;
  // Only a separator at depth 0 splits: "STR(N,8,2)+CODE" at '+' gives "STR(N,8,2)" and "CODE".
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')') --depth;
    if (s[i] == sep && depth == 0) {
      parts.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The rest is added even when empty, so there is at least one part; "A+" yields "A" and "", and
  // simpleTerms refuses the empty one.
  parts.push_back(trim(s.substr(start)));
  return parts;
}

// "YYYYMMDD" of eight digits naming a real day, which text::stod and dbf::dateBytes give back
// unchanged.
bool validDateDigits(std::string_view s) {
  if (s.size() != 8) return false;
  int v[8];
  for (size_t i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v[i] = s[i] - '0';
  }
  return text::isValidYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

// A compiled key. Its terms hold field numbers found at compile time, so evaluating looks up no
// names and needs an area with the same field layout. A lone bare field keeps its own type; other
// keys are one character string joined from the terms in order.
class SimpleKey final : public KeyExpression {
 public:
  enum class Kind { Field, Dtos, Str };
  struct Term {
    Kind kind = Kind::Field;
    int field = -1;
    // -1 stands for an argument not given; build then chooses the value.
    int width = -1, decimals = -1;
  };

  SimpleKey(std::string text, std::vector<Term> terms) : text_(std::move(text)), terms_(std::move(terms)) {}
  const std::string& text() const override { return text_; }

  Result<KeyValue> evaluate(WorkArea& area) override {
    if (terms_.size() == 1 && terms_[0].kind == Kind::Field) return area.get(terms_[0].field);
    std::string out;
    out.reserve(64);
    if (Status s = build(area, out); !s) return s;
    return KeyValue::character(std::move(out));
  }

  Status evaluateInto(WorkArea& area, KeyValue& value) override {
    if (terms_.size() == 1 && terms_[0].kind == Kind::Field) {
      value = area.get(terms_[0].field);
      return {};
    }
    // The caller's string is taken out, emptied and handed back, so a loop over many records can
    // reuse its buffer. When build fails, value no longer holds its earlier text.
    std::string text = std::move(value.text);
    text.clear();
    if (Status s = build(area, text); !s) return s;
    value = KeyValue::character(std::move(text));
    return {};
  }

 private:
  // The text of a key of several terms (or of one function), appended to out.
  Status build(WorkArea& area, std::string& out) const {
    const bool used = area.used();
    const std::vector<dbf::Field>* fields = used ? &area.fields() : nullptr;
    for (const Term& t : terms_) {
      // Character fields and DTOS() of a date straight from the record's bytes: the same text as
      // through a Value, without building one.
      if (used && t.kind != Kind::Str) {
        const dbf::FieldType type = (*fields)[static_cast<size_t>(t.field)].type;
        if (t.kind == Kind::Field && (type == dbf::FieldType::Character || type == dbf::FieldType::Memo)) {
          out += area.raw(t.field);
          continue;
        }
        if (t.kind == Kind::Dtos && type == dbf::FieldType::Date) {
          // Eight digits of a valid date read back as themselves; anything else goes through the
          // date (an invalid one gives blanks, stray bytes count as their distance from '0').
          const std::string_view stored = area.raw(t.field);
          if (validDateDigits(stored)) {
            out += stored;
            continue;
          }
          char buf[16];
          out += dbf::dateBytes(text::stod(stored), buf);
          continue;
        }
      }
      // Reached by STR(), by terms whose field type does not fit the direct paths above, and when
      // no table is in use. A bare numeric field in a joined key ends here as a mismatch.
      KeyValue v = area.get(t.field);
      switch (t.kind) {
        case Kind::Field:
          if (v.type != dbf::FieldType::Character) return mismatch();
          out += v.text;
          break;
        case Kind::Dtos:
          if (v.type != dbf::FieldType::Date) return mismatch();
          out += text::dtos(v.date);
          break;
        case Kind::Str: {
          if (v.type != dbf::FieldType::Numeric && v.type != dbf::FieldType::Float) return mismatch();
          // STR(N) takes the field's own width and decimals, with 10 for a width of 0; STR(N,8)
          // gives 8 and no decimals; STR(N,8,2) gives 8 and 2.
          uint32_t w = t.width >= 0 ? static_cast<uint32_t>(t.width) : (v.width ? v.width : 10);
          uint32_t d = t.decimals >= 0 ? static_cast<uint32_t>(t.decimals) : (t.width >= 0 ? 0 : v.decimals);
          // When formatNumber gives no value, w asterisks take its place, so the term keeps its
          // width and later terms their offset in the key.
          out += dbf::formatNumber(v.number, w, d).value_or(std::string(w, '*'));
          break;
        }
      }
    }
    return {};
  }

  Status mismatch() const { return Status(ErrorCode::Invalid, "Argument error: type mismatch in " + text_); }
  std::string text_;
  std::vector<Term> terms_;
};

}  // namespace

namespace {

// Checks syntax and field names but not field types, which are left to compileFieldKey or to
// evaluation. The first bad term ends the parse.
Result<std::vector<SimpleKey::Term>> simpleTerms(WorkArea& area, const std::string& text) {
  auto bad = [&](const std::string& why) { return Status(ErrorCode::Invalid, "key \"" + text + "\": " + why); };
  std::vector<SimpleKey::Term> terms;
  for (const std::string& part : splitTop(text, '+')) {
    if (part.empty()) return bad("empty term");
    SimpleKey::Term term;
    std::string name = part;
    size_t open = part.find('(');
    if (open != std::string::npos) {
      if (part.back() != ')') return bad("unbalanced parentheses");
      std::string fn = upper(trim(std::string_view(part).substr(0, open)));
      // With the last character known to be ')', the length cannot go below zero: for "DTOS(DAY)"
      // open is 4 and the size 9, which leaves the 3 characters "DAY".
      std::vector<std::string> args = splitTop(std::string_view(part).substr(open + 1, part.size() - open - 2), ',');
      if (fn == "DTOS" && args.size() == 1) {
        term.kind = SimpleKey::Kind::Dtos;
      } else if (fn == "STR" && !args.empty() && args.size() <= 3) {
        term.kind = SimpleKey::Kind::Str;
        // stoi throws on text that starts with no number and on overflow; both become an error
        // status here instead of an exception.
        try {
          if (args.size() > 1) term.width = std::stoi(args[1]);
          if (args.size() > 2) term.decimals = std::stoi(args[2]);
        } catch (...) {
          return bad("STR() needs numbers for width and decimals");
        }
        if (term.width < -1 || term.width > 255 || term.decimals > 253) return bad("STR() width out of range");
      } else {
        return bad("unsupported function " + fn + "()");
      }
      name = args[0];
    }
    term.field = area.fieldIndex(name);
    if (term.field < 0) return bad("no field " + name);
    terms.push_back(term);
  }
  return terms;
}

}  // namespace

// A type mismatch does not show yet: "N+CODE" with a numeric N compiles, and evaluating it returns
// the error.
Result<std::unique_ptr<KeyExpression>> compileSimpleKey(WorkArea& area, const std::string& text) {
  auto terms = simpleTerms(area, text);
  if (!terms) return terms.status();
  return std::unique_ptr<KeyExpression>(new SimpleKey(text, std::move(*terms)));
}

// Gives a key only when its field types rule out a mismatch at evaluation: a lone field of any
// type but memo, or a join of character fields and DTOS() of date fields. "GRP+DTOS(DAY)" can
// pass, a key with STR() cannot. Null means either a parse error or an unsuitable type, without
// telling which.
std::unique_ptr<KeyExpression> compileFieldKey(WorkArea& area, const std::string& text) {
  if (!area.used()) return nullptr;
  auto terms = simpleTerms(area, text);
  if (!terms) return nullptr;
  const std::vector<dbf::Field>& fields = area.fields();
  auto typeOf = [&](const SimpleKey::Term& t) { return fields[static_cast<size_t>(t.field)].type; };
  if (terms->size() == 1 && (*terms)[0].kind == SimpleKey::Kind::Field) {
    if (typeOf((*terms)[0]) == dbf::FieldType::Memo) return nullptr;
  } else {
    for (const SimpleKey::Term& t : *terms) {
      const bool chars = t.kind == SimpleKey::Kind::Field && typeOf(t) == dbf::FieldType::Character;
      const bool day = t.kind == SimpleKey::Kind::Dtos && typeOf(t) == dbf::FieldType::Date;
      if (!chars && !day) return nullptr;
    }
  }
  return std::unique_ptr<KeyExpression>(new SimpleKey(text, std::move(*terms)));
}

}  // namespace quiln::rdd
