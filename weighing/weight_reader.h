#pragma once
// What stands behind the two weigh buttons of the line dialog: the simulated reading or the live
// scale, chosen by the settings where the dialog is made.
#include <optional>

namespace quiln::weighing {

class WeightReader {
 public:
  virtual ~WeightReader() = default;
  // n: 1 the container weight, 2 the total weight. The weight in kilograms, or nothing when the
  // operator abandoned the reading (the line's weights then stay as they were).
  virtual std::optional<double> read(int n) = 0;
  // True when the readings are made up rather than read from a scale.
  virtual bool simulated() const { return false; }
};

}  // namespace quiln::weighing
