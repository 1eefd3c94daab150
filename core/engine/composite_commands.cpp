#include "core/engine/composite_commands.h"

#include "core/engine/key_mask.h"

namespace quorlin {
namespace {

// Blends the overlay through the mask panel onto `base_panel` and shows the
// result. A window closed during the blend has no panel left to show it in,
// so the result is dropped and the program ends as after any close.
void BlendOnto(CompositeWindow& window, PanelId base_panel) {
  ByteArray result;
  {
    const ByteArray base = window.TakeSnapshot(base_panel);
    const ByteArray overlay = window.TakeSnapshot(PanelId::kOverlay);
    const ByteArray shown_mask = window.TakeSnapshot(PanelId::kMask);
    // This blend's own count of pump calls and the end of its last
    // dispatch; the time a nested command took there is not this blend's
    // work.
    bool first = true;
    int calls = 0;
    std::chrono::steady_clock::time_point last_dispatch;
    const auto dispatch = [&window, &last_dispatch] {
      window.ProcessPendingEvents();
      last_dispatch = window.Now();
    };
    result = BlendByMask(base, overlay, shown_mask, [&] {
      if (first) {
        first = false;
        dispatch();
        return;
      }
      if (++calls < kBlendCallsPerClockRead) return;
      calls = 0;
      if (window.Now() - last_dispatch >= kDispatchInterval) dispatch();
    });
  }
  if (!window.IsOpen()) return;
  window.SetBackgroundPicture(PanelId::kResult, result);
}

}  // namespace

void RunCompositeCommand(CompositeWindow& window) {
  {
    const ByteArray overlay = window.TakeSnapshot(PanelId::kOverlay);
    const std::string tolerance = window.ToleranceText();
    const ColourValue key = window.KeyColour();
    const std::int32_t width = window.PanelWidth(PanelId::kBase);
    const std::int32_t height = window.PanelHeight(PanelId::kBase);
    const ByteArray mask = BuildKeyMask(overlay, tolerance, key, width, height);
    window.SetBackgroundPicture(PanelId::kMask, mask);
  }
  // The blend reads the mask back as the mask panel shows it.
  BlendOnto(window, PanelId::kBase);
}

void RunReblendCommand(CompositeWindow& window) { BlendOnto(window, PanelId::kResult); }

}  // namespace quorlin
