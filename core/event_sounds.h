#pragma once
// TSOUND and the login's own sound. Files are found without regard to case.
#include <optional>
#include <string>

namespace quiln::platform {
class Sound;
}

namespace quiln::core {

struct Settings;

class EventSounds {
 public:
  EventSounds(const Settings& settings, platform::Sound& sound) : settings_(settings), sound_(sound) {}

  // TSOUND(n, wait): with [Misc] Sound "Y", plays "<table folder>sounds\TSoundNN.wav" when it
  // exists; without waiting unless wait is given (as 0), then to its end. Always true.
  bool TSOUND(int n, std::optional<int> wait = std::nullopt);

  // The file TSOUND(n) would play, mapped onto this file system (whether or not it exists).
  std::string soundFile(int n) const;

  // After a successful login: ".\sounds\loop1.wav" of the working folder, whatever Sound says,
  // when the file exists; never waited for.
  void playLoginLoop();

  // The port itself, for the tones screens sound.
  platform::Sound& sound() { return sound_; }

 private:
  const Settings& settings_;
  platform::Sound& sound_;
};

}  // namespace quiln::core
