#pragma once
// READW: the simulated reading behind the weigh buttons, for sites without a scale. A random
// integer r from 0 to 65535 divided by three times [Misc] Factor: the container weight itself, or
// the total as the container weight already taken plus that amount (so a total never falls below
// its container).
#include <string>

#include "weighing/weight_reader.h"

namespace quiln::expr {
class Environment;
}
namespace quiln::platform {
class Random;
}

namespace quiln::weighing {

class SimulatedReader final : public WeightReader {
 public:
  // factor: the settings text of [Misc] Factor, read at every reading; env holds cdTare.
  SimulatedReader(platform::Random& random, const std::string& factor, expr::Environment& env)
      : random_(random), factor_(factor), env_(env) {}
  std::optional<double> read(int n) override;
  bool simulated() const override { return true; }

 private:
  platform::Random& random_;
  const std::string& factor_;
  expr::Environment& env_;
};

}  // namespace quiln::weighing
