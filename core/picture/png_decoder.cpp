// PNG files, decoded by libpng's simplified reading interface; a picture of
// which only the top rows are shown is read row by row with the very
// transformations that interface sets up, and reading stops below them.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

// Deflate cannot expand data more than about 1032 times, and every PNG row
// holds a filter byte and at least one bit per pixel. A file too small to
// hold that for the size its header claims is refused before its pixels are
// allocated, which takes the sting out of small files declaring huge sizes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

bool DataCanHold(std::uint64_t width, std::uint64_t height, std::size_t file_size) {
  const std::uint64_t least_raw_bytes = height * (1 + (width + 7) / 8);
  return least_raw_bytes <= file_size * kMaxDeflateRatio;
}

std::optional<Picture> DecodeWhole(Bytes bytes, PixelForm form) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;

  if (!PictureSizeAllowed(image.width, image.height) || !DataCanHold(image.width, image.height, bytes.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  std::optional<Picture> picture = NewPicture(image.width, image.height, form);
  if (!picture) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Eight bits each of blue, green, red and alpha, alpha not premultiplied;
  // a row stride of 0 means rows packed top first, the picture's layout.
  image.format = PNG_FORMAT_BGRA;
  const bool decoded = png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);  // already released by libpng in most cases; harmless then
  if (!decoded) return std::nullopt;
  return picture;
}

// The top rows of a picture, read with libpng's row interface. The
// simplified interface is itself built on that interface: for 8-bit blue,
// green, red, alpha output it reads the header, asks for these
// transformations, in this order, and reads the rows one by one. Asking for
// the same ones here gives the same rows, byte for byte, whatever the
// colour type, depth, transparency or gamma chunks of the file; the decoder's
// tests compare the two over files of every kind.
//
// What the reading needs beside the picture lives with the caller, so that
// a jump out of libpng skips no destructor.
struct RowReading {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Bytes rest;  // the file's bytes not yet handed to libpng
  std::size_t file_size = 0;
  std::vector<std::uint8_t> row;
};

[[noreturn]] void RowError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void RowWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t count) {
  auto* reading = static_cast<RowReading*>(png_get_io_ptr(png));
  if (count > reading->rest.size()) png_error(png, "read beyond end of data");
  std::memcpy(out, reading->rest.data(), count);
  reading->rest = reading->rest.subspan(count);
}

enum class RowResult { kPicture, kNoPicture, kWholeNeeded };

// The simplified interface's format flags for what the file holds (colour,
// alpha or a tRNS chunk, 16 bits).
bool HasAlpha(png_structp png, png_infop info) {
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0) return true;
  png_bytep trans_alpha = nullptr;
  int num_trans = 0;
  png_color_16p trans_colour = nullptr;
  return png_get_tRNS(png, info, &trans_alpha, &num_trans, &trans_colour) != 0 && num_trans > 0;
}

RowResult RunRowReading(RowReading& reading, VisibleArea shown, PixelForm form, std::optional<Picture>& picture) {
  if (setjmp(png_jmpbuf(reading.png)) != 0) return RowResult::kNoPicture;

  png_set_read_fn(reading.png, &reading, ReadFromMemory);
  // Damage that libpng counts as benign is a warning here, as in the
  // simplified interface.
  png_set_benign_errors(reading.png, 1);
  png_read_info(reading.png, reading.info);

  const png_uint_32 width = png_get_image_width(reading.png, reading.info);
  const png_uint_32 height = png_get_image_height(reading.png, reading.info);
  if (!PictureSizeAllowed(width, height) || !DataCanHold(width, height, reading.file_size))
    return RowResult::kNoPicture;
  // Interlaced rows arrive in seven passes over the whole picture; the top
  // rows are complete only after the last one, so those files are decoded
  // whole.
  if (png_get_interlace_type(reading.png, reading.info) != PNG_INTERLACE_NONE) return RowResult::kWholeNeeded;
  // A picture that shows whole is read the reference way.
  if (width <= static_cast<png_uint_32>(shown.width) && height <= static_cast<png_uint_32>(shown.height))
    return RowResult::kWholeNeeded;

  const int colour_type = png_get_color_type(reading.png, reading.info);
  const bool sixteen_bits = png_get_bit_depth(reading.png, reading.info) == 16;
  const bool alpha = HasAlpha(reading.png, reading.info);

  // The simplified interface's transformations for PNG_FORMAT_BGRA.
  png_set_expand(reading.png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(reading.png);
  // The file's gamma when it states none: 16-bit samples count as linear,
  // 8-bit and smaller ones as sRGB.
  png_set_alpha_mode_fixed(reading.png, PNG_ALPHA_PNG, sixteen_bits ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
  if (sixteen_bits) png_set_scale_16(reading.png);
  if (!alpha) png_set_add_alpha(reading.png, 0xFF, PNG_FILLER_AFTER);
  // The output: sRGB gamma, alpha not premultiplied.
  png_set_alpha_mode_fixed(reading.png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png_set_bgr(reading.png);
  png_read_update_info(reading.png, reading.info);

  // Whatever libpng now promises must be the picture's layout; anything
  // else would be a libpng unlike the one these steps were made for, and
  // the simplified interface decides then.
  if (png_get_rowbytes(reading.png, reading.info) != std::size_t{width} * 4 ||
      png_get_color_type(reading.png, reading.info) != PNG_COLOR_TYPE_RGB_ALPHA ||
      png_get_bit_depth(reading.png, reading.info) != 8) {
    return RowResult::kWholeNeeded;
  }

  picture = NewPicture(ShownSide(width, shown.width), ShownSide(height, shown.height), form);
  if (!picture) return RowResult::kNoPicture;
  reading.row.resize(std::size_t{width} * 4);
  const std::size_t stride = static_cast<std::size_t>(picture->width) * 4;
  for (std::int32_t y = 0; y < picture->height; ++y) {
    png_read_row(reading.png, reading.row.data(), nullptr);
    std::copy_n(reading.row.data(), stride, picture->pixels.data() + static_cast<std::size_t>(y) * stride);
  }
  // Like the simplified interface, nothing after the last row is read.
  return RowResult::kPicture;
}

}  // namespace

std::optional<Picture> DecodePng(Bytes bytes, PixelForm form, VisibleArea shown) {
  // A picture kept whole is read by the simplified interface itself: it is
  // the reference for every other way of reading.
  if (shown.width >= kMaxPictureSide && shown.height >= kMaxPictureSide) return DecodeWhole(bytes, form);
  RowReading reading;
  reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RowError, RowWarning);
  if (reading.png == nullptr) return std::nullopt;
  reading.info = png_create_info_struct(reading.png);
  if (reading.info == nullptr) {
    png_destroy_read_struct(&reading.png, nullptr, nullptr);
    return std::nullopt;
  }
  reading.rest = bytes;
  reading.file_size = bytes.size();
  std::optional<Picture> picture;
  const RowResult result = RunRowReading(reading, shown, form, picture);
  png_destroy_read_struct(&reading.png, &reading.info, nullptr);
  switch (result) {
    case RowResult::kPicture: return picture;
    case RowResult::kNoPicture: return std::nullopt;
    case RowResult::kWholeNeeded: break;
  }
  picture.reset();
  return DecodeWhole(bytes, form);
}

}  // namespace quorlin::picture_internal
