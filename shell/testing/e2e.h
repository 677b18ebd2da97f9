#pragma once
// The end-to-end driver: the real program on a private X server (Xvfb), keys through xdotool, and what
// the screen shows read back through the accessibility bus (AT-SPI, which Qt serves when asked), so
// that a test asserts on the texts a user sees. Test-only: links QtDBus.
#include "shell/testing/e2e_accessibility.h"
#include "shell/testing/e2e_desktop.h"
#include "shell/testing/e2e_steps.h"
