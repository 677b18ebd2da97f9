/*
 * Keeps an area's scan open for exactly one C++ scope.
 */
#include "runtime/rdd/read_scan.h"

#include "runtime/rdd/workarea.h"

namespace quiln::rdd {

ReadScan::ReadScan(WorkArea& area) : area_(area) { area_.beginScan(); }

ReadScan::~ReadScan() { area_.endScan(); }

}  // namespace quiln::rdd
