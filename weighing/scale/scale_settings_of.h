#pragma once
// The scale link's settings out of the program's settings variables (header only, so that the scale
// library does not link the program core; who calls these links it).
#include "core/settings.h"
#include "weighing/scale/scale_settings.h"

namespace quiln::weighing::scale {

inline ScaleSettings scaleSettingsOf(const core::Settings& s) {
  ScaleSettings c;
  c.ports = {s.CCPORT1, s.CCPORT2, s.CCPORT3, s.CCPORT4};
  c.defaultScale = s.CCPORT;
  c.interval = s.NINTERV;
  c.format = s.CWFORMAT;
  c.minus = s.CMINUS;
  c.statBit = s.CTLDST;
  c.stable = s.CSTABLE;
  c.zero = s.CZEROW;
  c.factor = s.CFACTOR;
  c.live = s.CLIVEW;
  return c;
}

// Every key at its default, for a link used without a settings file.
inline ScaleSettings defaultScaleSettings() { return scaleSettingsOf(core::defaultSettings()); }

// The devices of COM1-COM4, for platform::QtSerialPort.
inline std::array<std::string, 4> comDevicesOf(const core::Settings& s) {
  return {s.CCDEV1, s.CCDEV2, s.CCDEV3, s.CCDEV4};
}

}  // namespace quiln::weighing::scale
