/*
 * Plays the program's wave files through the sound port, provided the file exists as a regular
 * file. TSOUND obeys the Sound setting on each call, while the login loop ignores it.
 */
#include "core/event_sounds.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/settings.h"
#include "platform/ports/sound.h"
#include "runtime/os/path.h"
#include "runtime/text/blanks.h"

namespace quiln::core {
namespace {

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string EventSounds::soundFile(int n) const {
  char name[32];
  // Keeps the number to two digits: 107 gives 07, and a negative remainder such as -5 gives 00.
  std::snprintf(name, sizeof name, "sounds\\TSound%02d.wav", n % 100 < 0 ? 0 : n % 100);
  return os::locate(text::trimBlanksBothEnds(settings_.CDRV1) + name);
}

bool EventSounds::TSOUND(int n, std::optional<int> wait) {
  if (settings_.CSOUND.rfind('Y', 0) != 0) return true;
  const std::string file = soundFile(n);
  if (isFile(file)) sound_.playWav(file, wait.has_value() && *wait == 0);
  return true;
}

void EventSounds::playLoginLoop() {
  const std::string file = os::locate(".\\sounds\\loop1.wav");
  if (isFile(file)) sound_.playWav(file, false);
}

}  // namespace quiln::core
