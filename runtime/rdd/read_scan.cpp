#include "runtime/rdd/read_scan.h"

#include "runtime/rdd/workarea.h"

namespace quiln::rdd {

ReadScan::ReadScan(WorkArea& area) : area_(area) {}

ReadScan::~ReadScan() = default;

}  // namespace quiln::rdd
