#pragma once

// The per-format decoders behind DecodePicture, and the pieces they share.
// Used by the picture decoder only.

#include <cstdint>
#include <optional>
#include <span>

#include "core/failure/failure.h"
#include "core/picture/byte_reader.h"
#include "core/picture/picture.h"

namespace quorlin::picture_internal {

using Bytes = std::span<const std::uint8_t>;

// Every decoder calls this before allocating pixels: a few bytes of header
// may claim any size, and the picture limits keep such a claim from turning
// into an allocation without bound. Zero-sized pictures are refused too, as
// there is nothing a panel could draw. A size beyond the limits is noted as
// kTooLarge (NoteFailure).
bool PictureSizeAllowed(std::int64_t width, std::int64_t height);

// A picture of the given size and form with zeroed pixels; none when the
// size is not allowed or its pixels do not fit in the memory left, which it
// notes for DecodePicture to tell (NoteFailure).
std::optional<Picture> NewPicture(std::int64_t width, std::int64_t height, PixelForm form);

// The same with the pixels left as the memory holds them, for a decoder
// that writes every pixel itself (or gives no picture): zeroing a large
// picture only to overwrite it costs as much as a good part of its decode.
std::optional<Picture> NewUnfilledPicture(std::int64_t width, std::int64_t height, PixelForm form);

// Notes why the decode running on this thread gives no picture, when the
// reason is not malformed data: a size beyond the limits (kTooLarge) or
// memory that ran out (kOutOfMemory). The decoders fail in many places
// through libjpeg's and libpng's own clean-up; a note left on the way is
// simpler than carrying a reason through all of them.
void NoteFailure(FailureKind kind);
FailureKind NotedFailure();

// How many of a picture side's pixels a caller showing `shown` of them
// gets: the decoders make pictures this size and stop once it is filled.
// They still check the whole size the file declares first, so a cropped
// decode refuses every file that a whole decode refuses up front.
std::int64_t ShownSide(std::int64_t side, std::int32_t shown);

// Each decoder keeps the top-left `shown` part of the picture (all of it
// for kWholePicture) and may stop reading once that part is complete.
std::optional<Picture> DecodeBmp(Bytes bytes, VisibleArea shown = kWholePicture);
std::optional<Picture> DecodeJpeg(Bytes bytes, VisibleArea shown = kWholePicture);
// The whole picture at the scale DecodePictureToFit chooses for `bound`;
// `full` is set to the size the file declares.
std::optional<Picture> DecodeJpegToFit(Bytes bytes, PictureSize bound, PictureSize& full);
// `form` is kAlpha32 for PNG files and kIcon for PNG images inside icons;
// both hold blue, green, red, alpha.
std::optional<Picture> DecodePng(Bytes bytes, PixelForm form = PixelForm::kAlpha32,
                                 VisibleArea shown = kWholePicture);
// Bitmap images are decoded whole (their size is bounded by the bytes they
// hold); PNG images keep only the `shown` part.
std::optional<Picture> DecodeIcon(Bytes bytes, VisibleArea shown = kWholePicture);
std::optional<Picture> DecodeGif(Bytes bytes, VisibleArea shown = kWholePicture);
std::optional<Picture> DecodePcx(Bytes bytes, VisibleArea shown = kWholePicture);

// The BITMAPINFOHEADER fields that BMP files and icon images share.
struct DibHeader {
  std::uint32_t header_size = 0;
  std::int64_t width = 0;   // absolute value
  std::int64_t height = 0;  // absolute value, as stored (icons store twice the image height)
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
};

// Reads the 40 bytes of a BITMAPINFOHEADER at the reader's position; none
// when the data is too short or the header size field is below 40.
std::optional<DibHeader> ReadDibHeader(ByteReader& reader);

// Depths with a colour table: 1, 4 and 8 bits.
inline bool HasColourTable(std::uint16_t bit_count) { return bit_count == 1 || bit_count == 4 || bit_count == 8; }

// Number of colour-table entries the header declares: its colours-used
// field, or 2 to the power of the depth when that field is 0.
std::uint64_t ColourTableEntries(const DibHeader& header);

// Bytes in one stored row, padded to a multiple of 4.
std::uint64_t DibStride(std::int64_t width, std::uint16_t bit_count);

// A colour table read as blue, green, red, reserved entries. Indexes beyond
// the entries the file gives read black.
struct ColourTable {
  std::uint8_t bgr[256][3] = {};
};
ColourTable ReadColourTable(Bytes table, std::uint64_t entries);

// Writes `height` bottom-up DIB rows of `width` pixels from `rows` (which must
// hold height * DibStride bytes) into `out` as top-first rows of
// `out_channels` bytes per pixel (3: B,G,R; 4: B,G,R,A with A set to 255).
// Supports 1, 4, 8, 24 and 32 bits per pixel; the fourth byte of 32-bit
// pixels is ignored here.
void ReadDibRows(Bytes rows, std::int64_t width, std::int64_t height, std::uint16_t bit_count,
                 const ColourTable& table, std::uint8_t* out, int out_channels);
// The same for the top-left shown_width x shown_height pixels only (each at
// most the picture's own side); `out` holds rows of shown_width pixels. As
// the rows are stored bottom row first, these are the last rows stored.
void ReadDibRows(Bytes rows, std::int64_t width, std::int64_t height, std::uint16_t bit_count,
                 const ColourTable& table, std::uint8_t* out, int out_channels, std::int64_t shown_width,
                 std::int64_t shown_height);

}  // namespace quorlin::picture_internal
