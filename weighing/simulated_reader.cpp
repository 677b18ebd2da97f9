#include "weighing/simulated_reader.h"

#include "platform/ports/random.h"
#include "runtime/expr/environment.h"
#include "runtime/text/number.h"

namespace quiln::weighing {

std::optional<double> SimulatedReader::read(int n) {
  const double factor = text::VAL(factor_);
  const int r = random_.integer(0, 65535);
  // A factor of 0 divides by zero, which the runtime answers with 0.
  const double amount = factor == 0 ? 0 : r / (3 * factor);
  if (n == 1) return amount;
  const expr::Value tare = env_.get("cdTare");
  return (tare.isNum() ? tare.number() : 0) + amount;
}

}  // namespace quiln::weighing
