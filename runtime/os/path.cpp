#include "runtime/os/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "runtime/text/casefold.h"

namespace quiln::os {

namespace {
bool pathExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}
}  // namespace

std::string nativePath(std::string_view path) {
  std::string out;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':' && text::upperAscii(path[0]) >= 'A' && text::upperAscii(path[0]) <= 'Z') {
    char letter = text::upperAscii(path[0]);
    std::string var = std::string("QUILN_DRIVE_") + letter;
    if (const char* v = std::getenv(var.c_str()); v && *v) {
      out = v;
    } else {
      const char* home = std::getenv("HOME");
      out = std::string(home && *home ? home : "/tmp") + "/.quiln/drives/" +
            text::lowerAscii(letter);
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    rest = path.substr(2);
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) out.push_back('/');
  }
  for (char c : rest) out.push_back(c == '\\' ? '/' : c);
  return out;
}

std::string resolveNoCase(const std::string& path) {
  if (path.empty() || pathExists(path)) return path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string current = path[0] == '/' ? "/" : "";
  bool resolving = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) {
      continue;
    }
    std::string chosen = part;
    if (resolving && part != "." && part != "..") {
      std::string candidate = current + part;
      if (!pathExists(candidate)) {
        resolving = false;
        if (DIR* d = ::opendir(current.empty() ? "." : current.c_str())) {
          while (dirent* e = ::readdir(d)) {
            if (text::equalsNoCase(e->d_name, part)) {
              chosen = e->d_name;
              resolving = true;
              break;
            }
          }
          ::closedir(d);
        }
      }
    }
    current += chosen;
    if (i + 1 < parts.size()) current += '/';
  }
  return current;
}

std::string locate(std::string_view path) { return resolveNoCase(nativePath(path)); }

bool isReadableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace quiln::os
