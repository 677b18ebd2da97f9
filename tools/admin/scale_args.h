#pragma once
// What scale-sim and read-weight share: the scale link's settings of a site (or the defaults), and
// the device of a COM port.
#include <array>
#include <optional>
#include <string>

#include "tools/admin/command.h"
#include "tools/admin/site_args.h"
#include "weighing/scale/scale_settings_of.h"

namespace quiln::admin {

struct ScaleSite {
  weighing::scale::ScaleSettings settings;
  std::array<std::string, 4> devices;  // [Comm] Device#1-4
};

// --settings FILE (a settings file or a site folder); without it every key has its default.
inline std::optional<ScaleSite> scaleSiteOf(const std::string& settingsArg) {
  ScaleSite site;
  if (settingsArg.empty()) {
    site.settings = weighing::scale::defaultScaleSettings();
    return site;
  }
  auto ini = settingsFileOf(settingsArg);
  if (!ini) return std::nullopt;
  core::Settings s;
  ReadOnlyProfile profile;
  core::readSettings(s, *ini, profile);
  site.settings = weighing::scale::scaleSettingsOf(s);
  site.devices = {s.CCDEV1, s.CCDEV2, s.CCDEV3, s.CCDEV4};
  return site;
}

// "--scale N": 1-4, else nothing.
inline std::optional<int> scaleNumber(const std::string& text) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') return text[0] - '0';
  return std::nullopt;
}

}  // namespace quiln::admin
