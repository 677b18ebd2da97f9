#pragma once

namespace quiln::os {

// Keeps freed memory in the process instead of handing it back to the kernel at every free. A
// printed report frees and takes again blocks of hundreds of kilobytes for each page (the page's
// stream, its compression state); returned and faulted in again each time, they cost a third of
// the drawing. Call once, first thing in main.
void keepFreedMemory();

}  // namespace quiln::os
