#include "frontends/win32/gui_font.h"

namespace quorlin {

UniqueFont CreateGuiFont(const DpiScale& scale) {
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  // The stock font is sized for the system's density; a window on a screen
  // of another one scales it by the ratio.
  font.lfHeight = MulDiv(font.lfHeight, scale.dpi(), static_cast<int>(GetDpiForSystem()));
  return UniqueFont(CreateFontIndirectW(&font));
}

UniqueFont CreateMessageFont(const DpiScale& scale) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    LOGFONTW fallback{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
    metrics.lfMessageFont = fallback;
  }
  LOGFONTW font = metrics.lfMessageFont;
  font.lfHeight = MulDiv(font.lfHeight, scale.dpi(), static_cast<int>(GetDpiForSystem()));
  return UniqueFont(CreateFontIndirectW(&font));
}

}  // namespace quorlin
