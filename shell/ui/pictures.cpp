#include "shell/ui/pictures.h"

#include "runtime/os/path.h"

namespace quiln::shell {

QPixmap sitePicture(const std::string& folderPrefix, const std::string& relative) {
  std::string prefix = folderPrefix;
  while (!prefix.empty() && prefix.front() == ' ') prefix.erase(prefix.begin());
  while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
  const std::string path = os::locate(prefix + relative);
  QPixmap p;
  p.load(QString::fromLocal8Bit(path.c_str()), "BMP");
  return p;
}

}  // namespace quiln::shell
