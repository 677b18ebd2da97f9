#include "runtime/dbf/pack_journal.h"

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

namespace quiln::dbf {

namespace {

constexpr char kFirstLine[] = "QUILN PACK 1";
constexpr char kLastLine[] = "END";
constexpr int kTurnTries = 500;  // 10 ms apart: another opener finishing the same journal
constexpr auto kTurnPause = std::chrono::milliseconds(10);

std::filesystem::path folderOf(const std::string& table) { return std::filesystem::path(table).parent_path(); }

}  // namespace

std::string nameInJournal(const std::string& table, const std::string& file) {
  std::string rel = std::filesystem::path(file).lexically_relative(folderOf(table)).generic_string();
  return rel.empty() ? file : rel;
}

std::string pathInJournal(const std::string& table, const std::string& name) {
  return (folderOf(table) / std::filesystem::path(name)).string();
}

namespace {

Status cannotFinish(const std::string& table, const Status& why) {
  return Status(why.code(), table + ": an interrupted pack cannot be finished: " + why.message());
}

// A temporary that is gone was moved already, by us before a kill or by another opener.
Status renameIfThere(os::FileSystem& fs, const std::string& from, const std::string& to) {
  if (!fs.exists(from)) return {};
  Status s = fs.rename(from, to);
  if (!s && s.code() == ErrorCode::NotFound) return {};
  return s;
}

Status renameAll(os::FileSystem& fs, const std::string& table, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string path = pathInJournal(table, name);
    if (Status s = renameIfThere(fs, packTempPath(path), path); !s) return s;
  }
  return {};
}

// Emptied before it is removed: an opener that opened the journal just before the removal and gets
// its turn afterwards then finds nothing left to do.
void retire(os::FileSystem& fs, os::File& journal, const std::string& path) {
  (void)journal.truncate(0);
  (void)fs.remove(path);
}

}  // namespace

Result<std::vector<std::string>> parseJournal(const std::string& text, const std::string& path,
                                              const char* firstLine) {
  const bool pack = std::string_view(firstLine) == kFirstLine;
  const Status corrupt(ErrorCode::Corrupt, path + (pack ? ": not a pack journal" : ": not an index upkeep journal"));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return corrupt;  // every line ends, the last one too
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 3 || lines.front() != firstLine || lines.back() != kLastLine) return corrupt;
  std::vector<std::string> names(lines.begin() + 1, lines.end() - 1);
  for (const std::string& name : names)
    if (name.empty() || std::filesystem::path(name).is_absolute()) return corrupt;
  return names;
}

Result<std::string> journalText(const char* firstLine, const std::vector<std::string>& names) {
  std::string text = std::string(firstLine) + "\n";
  for (const std::string& name : names) {
    if (name.find('\n') != std::string::npos) return Status(ErrorCode::Invalid, name + ": a line break in a file name");
    text += name + "\n";
  }
  return text + kLastLine + "\n";
}

std::string packTempPath(const std::string& path) { return path + ".pk~"; }
std::string packJournalPath(const std::string& table) { return table + ".pkj"; }

Status replacePacked(os::FileSystem& fs, const std::string& table, const std::vector<std::string>& alongside,
                     bool& committed) {
  committed = false;
  if (alongside.empty()) {
    Status s = fs.rename(packTempPath(table), table);
    committed = s.ok();
    return s;
  }
  std::vector<std::string> names;
  for (const std::string& file : alongside) names.push_back(nameInJournal(table, file));
  names.push_back(nameInJournal(table, table));  // the table last: its name shows the pack done
  auto made = journalText(kFirstLine, names);
  if (!made) return made.status();
  const std::string& text = *made;

  // The journal is whole before it takes its name, and stays open exclusively until it is removed,
  // so that an opener waits its turn instead of reading the renames half done.
  const std::string journal = packJournalPath(table);
  const std::string temp = journal + "~";
  auto out = fs.open(temp, {.write = true, .create = true, .truncate = true, .share = os::ShareMode::Exclusive});
  if (!out) return out.status();
  auto fail = [&](Status s) {
    out->reset();
    (void)fs.remove(temp);
    return s;
  };
  if (Status s = (*out)->write(0, text); !s) return fail(s);
  if (Status s = (*out)->sync(); !s) return fail(s);
  if (Status s = fs.rename(temp, journal); !s) return fail(s);
  // The commit point: from here the next open of the table finishes what this one cannot.
  committed = true;
  if (Status s = renameAll(fs, table, names); !s) return s;
  retire(fs, **out, journal);
  return {};
}

Status finishPack(os::FileSystem& fs, const std::string& table) {
  const std::string journal = packJournalPath(table);
  if (!fs.exists(journal)) return {};
  for (int tries = 1;; ++tries) {
    auto file = fs.open(journal, {.write = true, .share = os::ShareMode::Exclusive});
    if (!file) {
      if (file.status().code() == ErrorCode::NotFound) return {};  // finished by another
      if (file.status().code() == ErrorCode::Sharing && tries < kTurnTries) {
        std::this_thread::sleep_for(kTurnPause);
        continue;
      }
      return cannotFinish(table, file.status());
    }
    auto size = (*file)->size();
    if (!size) return cannotFinish(table, size.status());
    if (*size == 0) return {};  // retired by the opener before us
    if (*size > 1024 * 1024) return Status(ErrorCode::Corrupt, journal + ": not a pack journal");
    std::string text(*size, '\0');
    auto got = (*file)->read(0, std::span<char>(text.data(), text.size()));
    if (!got) return cannotFinish(table, got.status());
    text.resize(*got);
    auto names = parseJournal(text, journal, kFirstLine);
    if (!names) return names.status();
    if (Status s = renameAll(fs, table, *names); !s) return cannotFinish(table, s);
    retire(fs, **file, journal);
    return {};
  }
}

}  // namespace quiln::dbf
