#pragma once
// Site pictures: a BMP named the Windows way ("bitmaps\Process.bmp" under a folder prefix), found
// without regard to case. A missing or unreadable file gives a null pixmap and no message.
#include <QPixmap>
#include <string>

namespace quiln::shell {

QPixmap sitePicture(const std::string& folderPrefix, const std::string& relative);

}  // namespace quiln::shell
