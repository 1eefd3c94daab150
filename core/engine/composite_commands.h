#pragma once

#include <chrono>
#include <string>

#include "core/engine/blend.h"
#include "core/engine/byte_array.h"
#include "core/engine/conversions.h"

namespace quorlin {

// The blend calls its pump before every byte it produces, some 35,000 times
// for a panel, and a dispatch of the window's events costs about as much as
// a check for pending ones (45 microseconds under Wine). So the commands
// dispatch on the blend's first call, which serves an event that waits when
// a blend starts before its first byte, and after that only once
// kDispatchInterval of the blend's work has passed since the last dispatch
// ended; the clock is read on every kBlendCallsPerClockRead-th call, counted
// from each blend's own start (a nested blend keeps its own count and its
// own time). A panel's blend takes well under the interval, so a click
// dispatches once, and an event that arrives during a long blend waits no
// more than the interval.
inline constexpr std::chrono::milliseconds kDispatchInterval{10};
inline constexpr int kBlendCallsPerClockRead = 256;

// The four picture panels as the compositing commands know them.
enum class PanelId { kBase, kOverlay, kMask, kResult };

// What the two compositing commands need of the main window. The commands are
// the only place where the engine meets the controls, and they reach them
// through this interface alone.
class CompositeWindow {
 public:
  virtual ~CompositeWindow() = default;

  virtual ByteArray TakeSnapshot(PanelId panel) = 0;
  virtual void SetBackgroundPicture(PanelId panel, const ByteArray& picture) = 0;
  virtual std::int32_t PanelWidth(PanelId panel) = 0;
  virtual std::int32_t PanelHeight(PanelId panel) = 0;
  // The tolerance edit box's text, in GBK.
  virtual std::string ToleranceText() = 0;
  virtual ColourValue KeyColour() = 0;
  // Dispatches the window's pending events, every time it is called; the
  // commands decide how often that is (kDispatchInterval).
  virtual void ProcessPendingEvents() = 0;
  // The time the commands pace their dispatches by. A test's window gives
  // its own, so that the count of dispatches does not depend on how fast
  // the machine runs.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
  // False once the window has been closed, which can happen inside
  // ProcessPendingEvents while a blend runs.
  virtual bool IsOpen() = 0;
};

// Button 1: masks the overlay by the key colour, shows the mask, then blends
// base and overlay through the mask as shown into the result panel.
void RunCompositeCommand(CompositeWindow& window);

// Button 2: blends the overlay once more through the shown mask, onto the
// current result.
void RunReblendCommand(CompositeWindow& window);

}  // namespace quorlin
