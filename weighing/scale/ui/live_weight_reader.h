#pragma once
// The live reading behind the weigh buttons, and the choice between it and the simulated one.
#include <functional>
#include <memory>

#include "platform/ports/serial_port.h"
#include "weighing/scale/scale_settings.h"
#include "weighing/weight_reader.h"

class QWidget;

namespace quiln::weighing::scale {

// READWX: plays sound 12, opens the weight dialog and polls until the operator accepts a stable
// reading (its weight) or cancels (nothing).
class LiveWeightReader : public WeightReader {
 public:
  LiveWeightReader(ScaleSettings settings, platform::SerialPort& port, std::function<void(int)> sound,
                   QWidget* parent)
      : settings_(std::move(settings)), port_(port), sound_(std::move(sound)), parent_(parent) {}
  std::optional<double> read(int n) override;

 private:
  ScaleSettings settings_;
  platform::SerialPort& port_;
  std::function<void(int)> sound_;
  QWidget* parent_;
};

// [Comm] Live "Y": the weigh buttons read the live scale.
bool liveScaleChosen(const ScaleSettings& settings);

// The reader for the weigh buttons: the live one when the settings choose it, else simulated.
// port and parent must outlive the reader; sound plays TSOUND(n).
std::unique_ptr<WeightReader> makeWeightReader(const ScaleSettings& settings, platform::SerialPort& port,
                                               std::function<void(int)> sound, QWidget* parent,
                                               std::unique_ptr<WeightReader> simulated);

}  // namespace quiln::weighing::scale
