/*
 * Loads an icon from a file and gives it to a window through WM_SETICON.
 */
#include "main/window_icon.h"

namespace zelta::startup {

void SetIcon(HWND window, const std::filesystem::path& iconFile) {
  // One handle serves both sizes. It is not destroyed here, since the window goes on using it
  // after the call.
  HANDLE icon = LoadImageW(nullptr, iconFile.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
  if (!icon) return;
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

}  // namespace zelta::startup
