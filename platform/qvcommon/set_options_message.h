#pragma once

#include <cstdint>

// The message a setup page sends to the application's main window with its setOptions command
// (wParam: the CTclArgsList*, lParam 0). The page sends it and the host handles it, so the id
// lives here, below both.
inline constexpr uint32_t kSetOptionsMessage = 0x840E;
