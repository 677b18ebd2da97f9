#pragma once
// Where the settings' Windows paths land on this file system, and file names matched without
// regard to case (sites name one file "Data", "DATA" and "data").
#include <string>
#include <string_view>

namespace quiln::os {

// Drive-letter paths ("C:\QUILN\") map onto a folder per drive: the environment variable
// QUILN_DRIVE_C (for C:, and so on) when set, else $HOME/.quiln/drives/c. Backslashes become
// slashes. Other paths only get their backslashes turned. A trailing separator is kept.
std::string nativePath(std::string_view path);

// The existing file or folder whose name matches path without regard to case, component by
// component; when nothing matches, the path with as many leading components resolved as exist.
std::string resolveNoCase(const std::string& path);

// nativePath, then resolveNoCase.
std::string locate(std::string_view path);

// Whether path names a regular file this process may read. A folder, a device or a pipe under the
// name of a site's file is none: reading a folder fails and reading a pipe may never end.
bool isReadableFile(const std::string& path);

}  // namespace quiln::os
