#pragma once
// The list of trucks on site: a field for a ticket number or a plate (typed, or sent by a barcode
// scanner with its Enter) over the waiting lines; the one chosen goes back to the screen.
#include "weighing/weighing_screen.h"

class QWidget;

namespace quiln::platform {
class Sound;
}

namespace quiln::weighing {

class OnSiteDialog : public OnSiteRunner {
 public:
  OnSiteDialog(QWidget* parent, platform::Sound& sound) : parent_(parent), sound_(sound) {}
  std::optional<size_t> run(WeighingScreen& screen, const OnSiteList& list) override;

 private:
  QWidget* parent_;
  platform::Sound& sound_;
};

}  // namespace quiln::weighing
