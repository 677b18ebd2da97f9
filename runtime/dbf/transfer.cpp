#include "runtime/dbf/transfer.h"

#include "runtime/os/path.h"

namespace quiln::dbf {

namespace {


// Visits the records of order (natural order when empty), positioning the table on each.
template <class Visit>
Status forEachRecord(Table& table, const RecordOrder& order, Visit visit) {
  if (order) {
    for (uint32_t r = order(); r != 0; r = order()) {
      if (Status s = table.goTo(r); !s) return s;
      if (table.eof()) continue;  // an order naming a record that is gone
      if (Status s = visit(); !s) return s;
    }
    return {};
  }
  auto count = table.recordCount();
  if (!count) return count.status();
  for (uint32_t r = 1; r <= *count; ++r) {
    if (Status s = table.goTo(r); !s) return s;
    if (Status s = visit(); !s) return s;
  }
  return {};
}

// Puts the table back where it was.
class PositionKeeper {
 public:
  explicit PositionKeeper(Table& t) : t_(t), recno_(t.recno()), eof_(t.eof()) {}
  ~PositionKeeper() {
    if (eof_) {
      auto count = t_.recordCount();
      (void)t_.goTo(count ? *count + 1 : 0);
    } else {
      (void)t_.goTo(recno_);
    }
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  Table& t_;
  uint32_t recno_;
  bool eof_;
};

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimRight(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace

Status copyRecords(Table& source, const std::string& path, const RecordCondition& condition,
                   const RecordOrder& order, const TableOptions& targetOptions) {
  std::vector<FieldSpec> specs;
  for (const Field& f : source.fields())
    specs.push_back({f.name, static_cast<char>(f.type), static_cast<int>(f.width), static_cast<int>(f.decimals)});
  TableOptions to = targetOptions;
  if (!to.fileSystem) to.fileSystem = &source.fileSystem();
  if (Status s = Table::create(path, specs, to); !s) return s;
  to.exclusive = true;
  to.readOnly = false;
  auto target = Table::open(path, to);
  if (!target) return target.status();
  if ((*target)->header().recordLength != source.header().recordLength)
    return Status(ErrorCode::Invalid, path + ": cannot copy records of " + source.path());
  PositionKeeper keep(source);
  Status s = forEachRecord(source, order, [&]() -> Status {
    if (condition && !condition(source)) return {};
    return (*target)->appendRaw(source.record());
  });
  Status c = (*target)->close();
  return s ? c : s;
}

Result<uint32_t> appendText(Table& table, const std::string& textPath) {
  os::FileSystem& fs = table.fileSystem();
  std::string path = fs.resolveNoCase(textPath);
  auto file = fs.open(path, {.write = false});
  if (!file) return file.status();
  auto size = (*file)->size();
  if (!size) return size.status();
  std::string text(*size, '\0');
  auto got = (*file)->read(0, std::span<char>(text.data(), text.size()));
  if (!got) return got.status();
  text.resize(*got);
  if (size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);

  const size_t width = table.header().recordLength - 1;
  uint32_t added = 0;
  std::string record;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    record.assign(1, ' ');
    record.append(line.substr(0, width));
    record.resize(width + 1, ' ');
    if (Status s = table.appendRaw(record); !s) return s;
    ++added;
    pos = next;
  }
  if (Status s = table.commit(); !s) return s;
  if (Status s = table.unlockAll(); !s) return s;
  return added;
}

Result<uint32_t> writeDelimited(Table& table, const std::string& textPath, const RecordCondition& condition,
                                const RecordOrder& order) {
  std::string out;
  uint32_t written = 0;
  {
    PositionKeeper keep(table);
    Status s = forEachRecord(table, order, [&]() -> Status {
      if (condition && !condition(table)) return {};
      for (int i = 0; i < table.fieldCount(); ++i) {
        if (i > 0) out.push_back(',');
        const Field& f = table.fields()[static_cast<size_t>(i)];
        std::string_view raw = table.raw(i);
        switch (f.type) {
          case FieldType::Character:
            out.push_back('"');
            out.append(trimRight(raw));
            out.push_back('"');
            break;
          case FieldType::Date:
            if (table.get(i).date != text::kEmptyDate) out.append(raw);
            break;
          case FieldType::Logical:
            out.push_back(table.get(i).logical ? 'T' : 'F');
            break;
          case FieldType::Numeric:
          case FieldType::Float:
          case FieldType::Memo:
            out.append(trim(raw));
            break;
        }
      }
      out.append("\r\n");
      ++written;
      return {};
    });
    if (!s) return s;
  }
  if (written > 0) out.push_back('\x1A');
  os::FileSystem& fs = table.fileSystem();
  std::string path = fs.resolveNoCase(textPath);
  auto file = fs.open(path, {.write = true, .create = true, .truncate = true});
  if (!file) return file.status();
  if (Status s = (*file)->write(0, out); !s) return s;
  return written;
}

}  // namespace quiln::dbf
