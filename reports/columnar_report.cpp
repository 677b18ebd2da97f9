#include "reports/columnar_report.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/text/tis620_text.h"
#include "runtime/expr/ops.h"
#include "runtime/text/format.h"

namespace quiln::reports {

namespace {

// Character width as a share of the character height, when the canvas cannot measure the face.
constexpr double kCharWidth = 0.55;
// Line height as a share of the character height: room for Thai vowels and tone marks above and
// vowels below.
constexpr double kLineSpacing = 1.3;
// Room between the header lines and the titles beside them, in inches.
constexpr double kHeaderRoom = 0.25;

// Whether valueText shows a and b alike whatever the picture: the same type and the same value,
// a number's shape included. Only texts, numbers, dates and logicals are ever alike (a NaN is not
// even like itself); nil, arrays and blocks are not.
bool sameShownValue(const expr::Value& a, const expr::Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case expr::Type::Char: return a.string() == b.string();
    case expr::Type::Num:
      return a.number() == b.number() && std::signbit(a.number()) == std::signbit(b.number()) &&
             a.decimals() == b.decimals() && expr::strWidth(a) == expr::strWidth(b);
    case expr::Type::Date: return a.dateValue() == b.dateValue();
    case expr::Type::Logical: return a.logicalValue() == b.logicalValue();
    default: return false;
  }
}

// Digits and what is narrower than a digit in any face we print with: a text of these no longer
// than the column's characters fits without measuring it.
bool digitsOnly(const QString& text) {
  for (const QChar c : text)
    if (!c.isDigit() && c != u',' && c != u'.' && c != u'-' && c != u'/' && c != u':' && c != u' ') return false;
  return true;
}

}  // namespace

ColumnarReport::ColumnarReport(ColumnarOptions options, std::vector<ColumnarColumn> columns,
                               std::optional<ColumnarGroup> group)
    : options_(std::move(options)), columns_(std::move(columns)), group_(std::move(group)) {
  pending_.assign(columns_.size(), QString());
  recent_.resize(columns_.size());
  recentNext_.assign(columns_.size(), 0);
  groupSums_.assign(columns_.size(), 0);
  grandSums_.assign(columns_.size(), 0);
}

platform::PrintFont ColumnarReport::device(const platform::PrintFont& points) const {
  platform::PrintFont f = points;
  f.height = -static_cast<int>(std::lround(std::abs(points.height) * resY_ / 72.0 * scale_));
  f.width = static_cast<int>(std::lround(std::abs(points.width) * resX_ / 72.0 * scale_));
  return f;
}

int ColumnarReport::lineHeight(const platform::PrintFont& points) const {
  return static_cast<int>(std::lround(std::abs(points.height) * resY_ / 72.0 * kLineSpacing * scale_));
}

void ColumnarReport::layOut() {
  resX_ = std::max(1, canvas_->resolutionX());
  resY_ = std::max(1, canvas_->resolutionY());
  scale_ = 1;
  // A character of a column is as wide as a digit of the data font: numbers fill their columns.
  double charWidth = std::abs(options_.dataFont.width) * resX_ / 72.0;
  if (options_.dataFont.width == 0) {
    charWidth = canvas_->textWidth(QStringLiteral("0123456789"), device(options_.dataFont)) / 10.0;
    if (charWidth <= 0) charWidth = std::abs(options_.dataFont.height) * resX_ / 72.0 * kCharWidth;
  }
  // Half a character inside the rules on either side, so that a full column does not touch them.
  pad_ = static_cast<int>(std::lround(charWidth / 2));
  digitWidth_ = canvas_->textWidth(QStringLiteral("0123456789"), device(options_.dataFont)) / 10.0;
  width_.clear();
  int total = 0;
  for (const ColumnarColumn& c : columns_) {
    width_.push_back(static_cast<int>(std::ceil(std::max(1, c.widthChars) * charWidth)) + 2 * pad_);
    total += width_.back();
  }
  total += options_.columnGap * static_cast<int>(columns_.size() > 0 ? columns_.size() - 1 : 0);
  // The printable page the device reports, unless the caller gave one.
  double paperW = options_.paperWidth > 0 ? options_.paperWidth : static_cast<double>(canvas_->pageWidth()) / resX_;
  double paperH = options_.paperHeight > 0 ? options_.paperHeight : static_cast<double>(canvas_->pageHeight()) / resY_;
  const double portraitRoom = (paperW - options_.marginLeft - options_.marginRight) * resX_;
  landscape_ = total > portraitRoom && paperH > paperW;
  if (landscape_) {
    std::swap(paperW, paperH);
    canvas_->setUserPaper(static_cast<int>(std::lround(paperW * 254)), static_cast<int>(std::lround(paperH * 254)));
  }
  // Columns wider than even the landscape page: the report is drawn smaller rather than cut.
  const double room = (paperW - options_.marginLeft - options_.marginRight) * resX_;
  if (total > room && room > 0) {
    const int gaps = total - std::accumulate(width_.begin(), width_.end(), 0);
    scale_ = std::max(0.05, (room - gaps) / static_cast<double>(total - gaps));
    for (int& w : width_) w = static_cast<int>(std::floor(w * scale_));
    pad_ = static_cast<int>(std::floor(pad_ * scale_));
    digitWidth_ = canvas_->textWidth(QStringLiteral("0123456789"), device(options_.dataFont)) / 10.0;
  }
  dataDevice_ = device(options_.dataFont);
  pageWidth_ = static_cast<int>(paperW * resX_);
  left_ = static_cast<int>(options_.marginLeft * resX_);
  right_ = static_cast<int>((paperW - options_.marginRight) * resX_);
  top_ = static_cast<int>(options_.marginTop * resY_);
  bottom_ = static_cast<int>((paperH - options_.marginBottom) * resY_);
  x_.clear();
  int x = left_;
  for (int w : width_) {
    x_.push_back(x);
    x += w + options_.columnGap;
  }
}

void ColumnarReport::run(platform::Canvas& canvas, RowSource& rows,
                         const std::function<void(ColumnarReport&)>& groupStart) {
  canvas_ = &canvas;
  layOut();
  // A detail line per row, and a few more for the headings and totals; a long report then never
  // moves its lines to a larger array.
  if (options_.keepLines && !options_.summary)
    if (const size_t expected = rows.expectedRows(); expected > 0)
      lines_.reserve(lines_.size() + expected + expected / 8 + 64);
  startPage();
  std::string stored;
  bool inGroup = false;
  long groupLines = 0;
  const size_t n = columns_.size();
  auto endGroup = [&] {
    if (options_.summary) {
      // The label GROUPN wrote into the first column, and the group's totals beside it.
      PrintedLine line = totalsLine(PrintedLine::Kind::Summary, groupSums_, pending_.empty() ? QString() : pending_[0]);
      for (size_t i = 1; i < n; ++i)
        if (!columns_[i].total) line.cells[i] = pending_[i];
      pending_.assign(n, QString());
      pendingWritten_ = false;
      printLine(std::move(line), options_.dataFont, true);
    } else {
      rule(true);
      const QString label = group_->footer ? group_->footer(groupLines) : QString();
      printLine(totalsLine(PrintedLine::Kind::GroupTotal, groupSums_, label), options_.groupFont, true);
    }
  };
  while (!rows.atEnd()) {
    if (group_) {
      const std::string key = group_->key ? group_->key() : std::string();
      if (!inGroup || key != stored) {
        if (inGroup) {
          endGroup();
          if (group_->newPage) {
            finishPage();
            startPage();
          }
        }
        stored = key;
        inGroup = true;
        groupLines = 0;
        std::fill(groupSums_.begin(), groupSums_.end(), 0);
        if (groupStart) groupStart(*this);
        if (!options_.summary && group_->heading) {
          PrintedLine heading{PrintedLine::Kind::Heading, std::vector<QString>(n), std::vector<PrintedValue>(n), {}};
          if (n > 0) heading.cells[0] = group_->heading();
          printLine(std::move(heading), options_.groupFont, true);
        }
      }
    }
    PrintedLine line{PrintedLine::Kind::Detail, std::vector<QString>(n), {}, {}};
    line.values.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const expr::Value v = columns_[i].data ? columns_[i].data() : expr::Value();
      line.cells[i] = cellText(i, v);
      if (columns_[i].total && v.isNum()) {
        groupSums_[i] += v.number();
        grandSums_[i] += v.number();
      }
      line.values.emplace_back(v);
    }
    if (!options_.summary) printLine(std::move(line), options_.dataFont);
    ++groupLines;
    ++details_;
    rows.next();
  }
  if (inGroup) endGroup();
  rule(true);
  printLine(totalsLine(PrintedLine::Kind::GrandTotal, grandSums_, options_.grandTotalLabel), options_.titleFont, true);
  finishPage();
  canvas_ = nullptr;
}

void ColumnarReport::say(int column, const QString& text) {
  if (column < 1 || static_cast<size_t>(column) > pending_.size()) return;
  pending_[static_cast<size_t>(column - 1)] = text;
  pendingWritten_ = true;
}

void ColumnarReport::newLine() {
  std::vector<QString> cells = pending_;
  const bool written = pendingWritten_;
  pending_.assign(columns_.size(), QString());
  pendingWritten_ = false;
  const size_t n = columns_.size();
  printLine({written ? PrintedLine::Kind::Heading : PrintedLine::Kind::Blank, std::move(cells), std::vector<PrintedValue>(n), {}},
            options_.dataFont, true);
}

void ColumnarReport::startPage() {
  canvas_->beginPage();
  pageOpen_ = true;
  ++page_;
  spans_.clear();
  y_ = top_;
  const platform::PrintFont data = device(options_.dataFont);
  // The header lines stand at the left beside the centred titles when they leave the titles room,
  // else above them.
  const int centre = (left_ + right_) / 2;
  int headerRight = left_;
  for (const QString& h : options_.headerLines) headerRight = std::max(headerRight, left_ + canvas_->textWidth(h, data));
  int titleLeft = right_;
  for (qsizetype i = 0; i < options_.titles.size(); ++i) {
    const platform::PrintFont& f = i == 0 ? options_.titleFont : options_.groupFont;
    titleLeft = std::min(titleLeft, centre - canvas_->textWidth(options_.titles[i], device(f)) / 2);
  }
  const bool beside = headerRight + static_cast<int>(kHeaderRoom * resX_) <= titleLeft;
  int headerY = y_;
  for (const QString& h : options_.headerLines) {
    canvas_->text(left_, headerY, h, data, platform::Align::Left);
    headerY += lineHeight(options_.dataFont);
  }
  if (!beside) y_ = headerY;
  for (qsizetype i = 0; i < options_.titles.size(); ++i) {
    const platform::PrintFont& f = i == 0 ? options_.titleFont : options_.groupFont;
    canvas_->text(centre, y_, options_.titles[i], device(f), platform::Align::Centre);
    y_ += lineHeight(f);
  }
  y_ = std::max(y_, headerY);
  y_ += lineHeight(options_.dataFont) / 2;
  bodyTop_ = y_;
  if (!columns_.empty()) {
    const int end = x_.back() + width_.back();
    canvas_->line(x_.front(), y_, end, y_, options_.pen);
    const platform::PrintFont title = device(options_.titleFont);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const ColumnarColumn& c = columns_[i];
      const int x = textX(i, c.align);
      canvas_->text(x, y_, c.title, title, c.align);
    }
    y_ += lineHeight(options_.titleFont);
    canvas_->line(x_.front(), y_, end, y_, options_.pen);
  }
}

void ColumnarReport::finishPage() {
  if (!pageOpen_) return;
  const bool anyTotal = std::any_of(columns_.begin(), columns_.end(), [](const ColumnarColumn& c) { return c.total; });
  if (!columns_.empty()) {
    const int end = x_.back() + width_.back();
    canvas_->line(x_.front(), y_, end, y_, options_.pen);
    drawColumnRules();
  }
  if (anyTotal) {
    // The running totals so far, labelled, at the foot of the page.
    PrintedLine line = totalsLine(PrintedLine::Kind::PageTotal, grandSums_, options_.pageTotalLabel);
    drawCells(line, bottom_ - 2 * lineHeight(options_.dataFont), options_.dataFont, true);
    if (options_.keepLines) lines_.push_back(std::move(line));
  }
  if (options_.footerLine)
    canvas_->text(left_, bottom_ - lineHeight(options_.dataFont), options_.footerLine(page_), device(options_.dataFont),
                  platform::Align::Left);
  canvas_->endPage();
  pageOpen_ = false;
}

int ColumnarReport::textX(size_t column, platform::Align align) const {
  switch (align) {
    case platform::Align::Right: return x_[column] + width_[column] - pad_;
    case platform::Align::Centre: return x_[column] + width_[column] / 2;
    case platform::Align::Left: break;
  }
  return x_[column] + pad_;
}

void ColumnarReport::drawColumnRules() {
  // Where the columns that ask for rules meet, over the column titles and the body; each edge once.
  const int half = options_.columnGap / 2;
  std::vector<int> edges;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].grid) continue;
    edges.push_back(i == 0 ? x_[i] : x_[i] - half);
    edges.push_back(i + 1 == columns_.size() ? x_[i] + width_[i] : x_[i] + width_[i] + half);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (const int x : edges) {
    // A rule stops short of the labels that run across it, and goes on below them.
    int from = bodyTop_;
    for (const Span& s : spans_) {
      if (x <= x_.front() || x > s.right + half) continue;
      if (s.top > from) canvas_->line(x, from, x, s.top, options_.pen);
      from = std::max(from, s.bottom);
    }
    if (y_ > from) canvas_->line(x, from, x, y_, options_.pen);
  }
}

void ColumnarReport::ensureRoom(int height) {
  const int reserve = 2 * lineHeight(options_.dataFont);
  if (y_ + height <= bottom_ - reserve || y_ == bodyTop_ + lineHeight(options_.titleFont)) return;
  finishPage();
  startPage();
}

void ColumnarReport::printLine(PrintedLine line, const platform::PrintFont& font, bool labelInFirst) {
  const int h = lineHeight(font);
  ensureRoom(h);
  drawCells(line, y_, font, labelInFirst);
  // A group's heading and the blank line before it part the groups: no rules between their columns.
  const bool parting = line.kind == PrintedLine::Kind::Blank || line.kind == PrintedLine::Kind::Heading;
  if (parting && !columns_.empty()) spans_.push_back({y_, y_ + h, x_.back()});
  y_ += h;
  if (options_.keepLines) lines_.push_back(std::move(line));
}

void ColumnarReport::drawCells(PrintedLine& line, int y, const platform::PrintFont& font, bool labelInFirst) {
  using Kind = PrintedLine::Kind;
  using platform::Align;
  const platform::PrintFont f = device(font);
  const size_t n = std::min(line.cells.size(), columns_.size());
  if (n == 0) return;
  // Detail and summary cells stay in their columns, and so do totals.
  const bool inColumns = line.kind == Kind::Detail || line.kind == Kind::Summary;
  const bool label = labelInFirst && line.kind != Kind::Detail && !columns_[0].total;
  std::vector<Align> align(n);
  for (size_t i = 0; i < n; ++i) {
    align[i] = columns_[i].align;
    const bool number = i < line.values.size() && line.values[i].isNum();
    if (!line.cells[i].isEmpty() && (inColumns || columns_[i].total) && !(i == 0 && label))
      line.cells[i] = fitted(i, line.cells[i], number, f);
  }
  size_t from = 0;
  if (columns_[0].total && !line.label.isEmpty() && line.kind != Kind::Detail) {
    // A totalled first column: the total at its right, the label before it as far as it fits.
    const QString total = line.cells[0];
    const QString shown = cut(line.label, width_[0] - 2 * pad_ - canvas_->textWidth(total + QStringLiteral(" "), f), f);
    canvas_->text(textX(0, Align::Right), y, total, f, Align::Right);
    if (!shown.isEmpty()) canvas_->text(textX(0, Align::Left), y, shown, f, Align::Left);
    line.cells[0] = shown.isEmpty() ? total : shown + QStringLiteral(" ") + total;
    from = 1;
  } else if (label) {
    // A label in the first column (a group's label, heading or footer) runs on across the empty
    // columns beside it, and stops half a character short of the first text it would reach.
    align[0] = Align::Left;
    int end = x_.back() + width_.back() - pad_;
    for (size_t j = 1; j < n; ++j) {
      if (line.cells[j].isEmpty()) continue;
      const int w = canvas_->textWidth(line.cells[j], f);
      const int x = textX(j, align[j]);
      end = (align[j] == Align::Left ? x : align[j] == Align::Right ? x - w : x - w / 2) - pad_;
      break;
    }
    line.cells[0] = cut(line.cells[0], end - textX(0, Align::Left), f);
    const int right = textX(0, Align::Left) + canvas_->textWidth(line.cells[0], f);
    if (line.kind != Kind::Heading && right > x_[0] + width_[0]) spans_.push_back({y, y + lineHeight(font), right});
  }
  for (size_t i = from; i < n; ++i)
    if (!line.cells[i].isEmpty()) canvas_->text(textX(i, align[i]), y, line.cells[i], f, align[i]);
}

QString ColumnarReport::fitted(size_t column, const QString& text, bool number, const platform::PrintFont& font) const {
  const int room = width_[column] - 2 * pad_;
  // Most cells are dates, times, ticket numbers and weights in the data font: no need to measure.
  if (font == dataDevice_ && digitsOnly(text) && text.size() * digitWidth_ <= room) return text;
  if (canvas_->textWidth(text, font) <= room) return text;
  return cut(number ? QString(std::max(1, columns_[column].widthChars), u'*') : text, room, font);
}

QString ColumnarReport::cut(const QString& text, int room, const platform::PrintFont& font) const {
  if (room <= 0) return {};
  if (canvas_->textWidth(text, font) <= room) return text;
  // The longest beginning that fits, never parting a Thai vowel or tone mark from its letter.
  std::vector<qsizetype> ends;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) ends.push_back(at);
  // Widths grow with the length: the first lo graphemes fit, the first hi do not (the whole text).
  size_t lo = 0, hi = ends.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (canvas_->textWidth(text.left(ends[mid - 1]), font) <= room) lo = mid;
    else hi = mid;
  }
  QString out = lo == 0 ? QString() : text.left(ends[lo - 1]);
  while (!out.isEmpty() && out.back() == u' ') out.chop(1);
  return out;
}

void ColumnarReport::rule(bool totalledOnly) {
  ensureRoom(lineHeight(options_.dataFont) / 2);
  for (size_t i = 0; i < columns_.size(); ++i)
    if (!totalledOnly || columns_[i].total) canvas_->line(x_[i], y_, x_[i] + width_[i], y_, options_.pen);
}

PrintedLine ColumnarReport::totalsLine(PrintedLine::Kind kind, const std::vector<double>& sums,
                                       const QString& label) const {
  const size_t n = columns_.size();
  PrintedLine line{kind, std::vector<QString>(n), std::vector<PrintedValue>(n), label};
  for (size_t i = 0; i < n; ++i)
    if (columns_[i].total) {
      const expr::Value sum = expr::Value::num(sums[i], 0, 3);
      line.cells[i] = cellText(i, sum);
      line.values[i] = sum;
    }
  // A totalled first column carries both; drawCells puts them side by side.
  if (n > 0 && !columns_[0].total) line.cells[0] = label;
  return line;
}

PrintedValue::PrintedValue(const expr::Value& v) : type_(v.type()) {
  switch (type_) {
    case expr::Type::Char: text_ = v.string(); break;
    case expr::Type::Num:
      number_ = v.number();
      decimals_ = static_cast<uint8_t>(v.decimals());
      width_ = static_cast<uint16_t>(v.width());
      break;
    case expr::Type::Date: date_ = v.dateValue(); break;
    case expr::Type::Logical: logical_ = v.logicalValue(); break;
    default: break;
  }
}

expr::Value PrintedValue::value() const {
  switch (type_) {
    case expr::Type::Char: return expr::Value::str(text_);
    case expr::Type::Num: return expr::Value::num(number_, width_, decimals_);
    case expr::Type::Date: return expr::Value::date(date_);
    case expr::Type::Logical: return expr::Value::logical(logical_);
    default: return {};
  }
}

QString ColumnarReport::cellText(size_t column, const expr::Value& v) const {
  const bool keep = sameShownValue(v, v);
  auto& recent = recent_[column];
  if (keep)
    for (const RecentText& r : recent)
      if (sameShownValue(r.value, v)) return r.text;
  const ColumnarColumn& c = columns_[column];
  QString text = valueText(v, c.pictureForNumbersOnly && !v.isNum() ? std::string() : c.picture);
  if (keep) {
    size_t& next = recentNext_[column];
    recent[next] = {v, text};
    next = (next + 1) % kRecentTexts;
  }
  return text;
}

QString valueText(const expr::Value& v, const std::string& picture) {
  std::string out;
  switch (v.type()) {
    case expr::Type::Char: out = picture.empty() ? v.string() : text::transformText(v.string(), picture); break;
    case expr::Type::Num: {
      const text::NumberShape shape{expr::strWidth(v), v.decimals()};
      out = picture.empty() ? text::STR(v.number(), shape) : text::transformNumber(v.number(), picture, shape);
      break;
    }
    case expr::Type::Date: out = picture.empty() ? text::dtoc(v.dateValue()) : text::transformDate(v.dateValue(), picture); break;
    case expr::Type::Logical: out = picture.empty() ? (v.logicalValue() ? "T" : "F") : text::transformLogical(v.logicalValue(), picture); break;
    default: break;
  }
  return platform::fromTis620(out).trimmed();
}

}  // namespace quiln::reports
