#pragma once

#include <cstdint>
#include <span>

#include "core/picture/picture.h"

namespace quorlin {

// Names one decoded picture in the program-wide list of loaded pictures;
// 0 names none. Handles are never reused while a picture is in the list.
using PictureHandle = std::int64_t;

// Decodes the bytes and enters the picture in the list; 0 when the bytes
// hold no picture or memory runs out.
PictureHandle LoadPicture(std::span<const std::uint8_t> bytes);

// The same for a caller that shows only the picture's top-left `shown`
// area: the picture is decoded only as far as that area (see DecodePicture).
PictureHandle LoadPicture(std::span<const std::uint8_t> bytes, VisibleArea shown);

// Frees the picture; 0 or a handle not in the list is ignored.
void UnloadPicture(PictureHandle handle);

// The picture under `handle`, or nullptr for 0 or a handle not in the list.
// Valid until the handle is unloaded.
const Picture* LookUpPicture(PictureHandle handle);

}  // namespace quorlin
