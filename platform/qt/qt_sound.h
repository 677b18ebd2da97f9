#pragma once
// Sound on Qt Multimedia: WAV files through QSoundEffect, tones as generated PCM through
// QAudioSink. Needs a running QCoreApplication.
#include <memory>

#include "platform/ports/clock.h"
#include "platform/ports/sound.h"

namespace quiln::platform {

class QtSound : public Sound {
 public:
  // clock: where the time a tone lasts passes (tests give a fake one); without one, Qt's event
  // loop runs for it.
  explicit QtSound(Clock* clock = nullptr);
  ~QtSound() override;
  bool playWav(const std::string& path, bool wait) override;
  void tone(double hz, double ticks) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace quiln::platform
