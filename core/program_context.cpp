/*
 * Builds the run's services, then adds TSOUND to the session's expression environment.
 */
#include "core/program_context.h"

#include "core/program_environment.h"

namespace quiln::core {

ProgramContext::ProgramContext(Settings& settings, CurrentUser& user, platform::Ui& ui, platform::Clock& clock,
                               platform::Sound& sound, os::FileSystem* fileSystem)
    : settings_(settings),
      user_(user),
      ui_(ui),
      clock_(clock),
      sounds_(settings, sound),
      session_(settings, user, ui, clock, fileSystem) {
  // The registered function keeps a reference to sounds_, so both members must live equally long.
  registerSoundFunctions(session_.env(), sounds_);
}

}  // namespace quiln::core
