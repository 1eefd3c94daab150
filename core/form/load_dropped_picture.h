#pragma once

#include <concepts>
#include <new>
#include <span>
#include <string>

#include "core/files/read_whole_file.h"
#include "core/form/source_picture.h"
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
//
// With `source`, the panel's kept picture follows what the panel shows: the
// dropped file's bytes when it gave a picture, the start picture when the
// panel shows its background again. It is reset before the file is read, so
// the old file's bytes and the new one's are never held at once.
template <DropPanel Panel>
void LoadDroppedPicture(Panel& panel, const std::string& dropped_text, SourcePicture* source) {
  PictureHandle handle = 0;
  // Reading and decoding give no picture when memory runs out; the panel's
  // own small working buffers may run out as well, and a drop is never worth
  // ending the program for: the panel then keeps what it shows so far.
  try {
    panel.ClearPanel();
    if (source != nullptr) source->Reset();
    std::optional<ByteArray> bytes = ReadWholeFile(dropped_text);
    // The picture is drawn at the corner at its own size and clipped, so
    // only its top-left Width x Height pixels can show: the decode stops
    // there, which keeps a camera photo quick and small. The whole picture
    // is decoded only for a full-size export, from the kept bytes.
    const VisibleArea shown{panel.Width(), panel.Height()};
    handle = bytes ? LoadPicture(std::span<const std::uint8_t>(bytes->data(), bytes->size()), shown) : 0;
    panel.DrawPicture(handle, 0, 0);
    if (handle != 0 && source != nullptr) source->Keep(std::move(*bytes), dropped_text);
  } catch (const std::bad_alloc&) {
  }
  UnloadPicture(handle);
}

// The same for a panel whose picture is not kept: the file's bytes are
// released once the picture is drawn.
template <DropPanel Panel>
void LoadDroppedPicture(Panel& panel, const std::string& dropped_text) {
  LoadDroppedPicture(panel, dropped_text, static_cast<SourcePicture*>(nullptr));
}

// The same, keeping the picture in `source`.
template <DropPanel Panel>
void LoadDroppedPicture(Panel& panel, const std::string& dropped_text, SourcePicture& source) {
  LoadDroppedPicture(panel, dropped_text, &source);
}

}  // namespace quorlin
