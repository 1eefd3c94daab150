#include "core/picture/picture_list.h"

#include <map>
#include <new>

#include "core/picture/decoder.h"

namespace quorlin {

namespace {

// The program-wide list of loaded pictures. Handles count up from 1 and are
// never handed out twice, so a stale handle can never name a newer picture.
struct PictureList {
  std::map<PictureHandle, Picture> pictures;
  PictureHandle last_handle = 0;
};

PictureList& List() {
  static PictureList list;
  return list;
}

}  // namespace

PictureHandle LoadPicture(std::span<const std::uint8_t> bytes) { return LoadPicture(bytes, kWholePicture); }

PictureHandle LoadPicture(std::span<const std::uint8_t> bytes, VisibleArea shown) {
  std::optional<Picture> picture = DecodePicture(bytes, shown);
  if (!picture) return 0;
  PictureList& list = List();
  const PictureHandle handle = ++list.last_handle;
  // A picture that cannot be entered in the list for want of memory is no
  // picture, like one that could not be decoded.
  try {
    list.pictures.emplace(handle, std::move(*picture));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return handle;
}

void UnloadPicture(PictureHandle handle) { List().pictures.erase(handle); }

const Picture* LookUpPicture(PictureHandle handle) {
  const auto& pictures = List().pictures;
  const auto found = pictures.find(handle);
  return found == pictures.end() ? nullptr : &found->second;
}

}  // namespace quorlin
