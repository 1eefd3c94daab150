#pragma once

#include <concepts>
#include <new>
#include <span>
#include <string>

#include "core/files/read_whole_file.h"
#include "core/picture/picture_list.h"

namespace quorlin {

// What the drop handler needs of a panel: DrawPanel has all of it.
template <typename Panel>
concept DropPanel = requires(Panel& panel, PictureHandle handle) {
  panel.ClearPanel();
  panel.DrawPicture(handle, 0, 0);
  { panel.Width() } -> std::convertible_to<int>;
  { panel.Height() } -> std::convertible_to<int>;
};

// The FilesDropped handler of a drop slot: the panel shows its background
// again, then the dropped file's picture from its top-left corner at its own
// size. A text that names no readable picture (several files, a folder, a
// text file, an empty file, a file or picture too large for the memory
// left) leaves the panel cleared; nothing is reported.
template <DropPanel Panel>
void LoadDroppedPicture(Panel& panel, const std::string& dropped_text) {
  PictureHandle handle = 0;
  // Reading and decoding give no picture when memory runs out; the panel's
  // own small working buffers may run out as well, and a drop is never worth
  // ending the program for: the panel then keeps what it shows so far.
  try {
    panel.ClearPanel();
    {
      // The file's bytes are only needed until the picture is decoded. The
      // picture is drawn at the corner at its own size and clipped, so only
      // its top-left Width x Height pixels can show: the decode stops there,
      // which keeps a camera photo quick and small.
      const std::optional<ByteArray> bytes = ReadWholeFile(dropped_text);
      const VisibleArea shown{panel.Width(), panel.Height()};
      handle = bytes ? LoadPicture(std::span<const std::uint8_t>(bytes->data(), bytes->size()), shown) : 0;
    }
    panel.DrawPicture(handle, 0, 0);
  } catch (const std::bad_alloc&) {
  }
  UnloadPicture(handle);
}

}  // namespace quorlin
