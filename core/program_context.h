#pragma once
// One run's shared services, made once and handed to the subsystems: the settings and the current
// user (which expressions read and assign in place), the message boxes, the clock, the event
// sounds, and the session whose expression environment binds them all, TSOUND included. The
// program makes one at start-up and each quiln-admin site command one of its own, so that an
// expression evaluates alike in both.
#include <functional>

#include "core/event_sounds.h"
#include "core/program_session.h"

namespace quiln::core {

class ProgramContext {
 public:
  // Every reference must outlive the context.
  ProgramContext(Settings& settings, CurrentUser& user, platform::Ui& ui, platform::Clock& clock,
                 platform::Sound& sound, os::FileSystem* fileSystem = nullptr);
  ProgramContext(const ProgramContext&) = delete;
  ProgramContext& operator=(const ProgramContext&) = delete;

  Settings& settings() { return settings_; }
  CurrentUser& user() { return user_; }
  platform::Ui& ui() { return ui_; }
  platform::Clock& clock() { return clock_; }
  EventSounds& sounds() { return sounds_; }
  ProgramSession& session() { return session_; }
  data::TableContext& tables() { return session_.tableContext(); }
  // TSOUND(n), for the screens that take the event sound as a callback.
  std::function<void(int)> eventSound() {
    return [this](int n) { sounds_.TSOUND(n); };
  }

 private:
  Settings& settings_;
  CurrentUser& user_;
  platform::Ui& ui_;
  platform::Clock& clock_;
  EventSounds sounds_;
  ProgramSession session_;
};

}  // namespace quiln::core
