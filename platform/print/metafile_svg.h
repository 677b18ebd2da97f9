#pragma once
// Windows metafiles turned into SVG so Qt SVG can draw them: placeable WMF through libwmf,
// EMF through libemf2svg.
#include <QByteArray>
#include <QRectF>
#include <optional>
#include <string>

namespace quiln::platform {

struct MetafileSvg {
  QByteArray svg;
  // Where the picture lies on the page, in inches from the top-left corner.
  QRectF inches;
};

// Empty when the file is missing, is neither kind, or its converter refuses it.
std::optional<MetafileSvg> metafileToSvg(const std::string& path);

}  // namespace quiln::platform
