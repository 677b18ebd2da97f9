/*
 * Runs one weighing as a modal dialog, with a timer, clock and reading that live only as long as
 * the call, and chooses between this reader and a simulated one by the settings.
 */
#include "weighing/scale/ui/live_weight_reader.h"

#include "weighing/scale/ui/weight_dialog.h"

namespace quiln::weighing::scale {

// The argument is unused; the scale comes from the settings or the operator. Keep the order of the
// locals: they are destroyed in reverse, so the dialog stops the reading while its timer and clock
// still exist.
std::optional<double> LiveWeightReader::read(int) {
  if (sound_) sound_(12);
  SteadyClock clock;
  QtPollTimer timer;
  LiveReading reading(settings_, port_, timer, clock);
  timer.onFire = [&reading] { reading.tick(); };
  WeightDialog dialog(reading, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return reading.reading().nWei;
}

bool liveScaleChosen(const ScaleSettings& settings) {
  return !settings.live.empty() && settings.live[0] == 'Y';
}

std::unique_ptr<WeightReader> makeWeightReader(const ScaleSettings& settings, platform::SerialPort& port,
                                               std::function<void(int)> sound, QWidget* parent,
                                               std::unique_ptr<WeightReader> simulated) {
  // The simulated reader is destroyed unused in this case.
  if (liveScaleChosen(settings)) return std::make_unique<LiveWeightReader>(settings, port, std::move(sound), parent);
  return simulated;
}

}  // namespace quiln::weighing::scale
