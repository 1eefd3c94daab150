// PNG files, decoded by libpng's simplified reading interface; a picture of
// which only the top-left part is shown is read row by row with the very
// transformations that interface sets up, and reading stops below it.

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <string_view>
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

// libpng tells memory that ran out only in words, and it is no damage in
// the file: its allocator's "Out of memory", zlib's "insufficient memory",
// the simplified interface's "png_image_read: out of memory".
void NoteIfOutOfMemory(std::string_view message) {
  const auto says = [&](std::string_view words) {
    return std::search(message.begin(), message.end(), words.begin(), words.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != message.end();
  };
  if (says("out of memory") || says("insufficient memory")) NoteFailure(FailureKind::kOutOfMemory);
}

std::optional<Picture> DecodeWhole(Bytes bytes, PixelForm form) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    NoteIfOutOfMemory(image.message);
    return std::nullopt;
  }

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
  if (!decoded) {
    NoteIfOutOfMemory(image.message);
    return std::nullopt;
  }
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
  std::vector<std::uint8_t> rows;  // the rows in the making, at full width
};

// Interlaced rows are kept at full width until their last pass: a few
// megabytes for a panel's rows of any real picture. A picture so wide that
// they would take more is read whole instead.
constexpr std::size_t kMaxInterlacedRowsBytes = std::size_t{64} << 20;

[[noreturn]] void RowError(png_structp png, png_const_charp message) {
  NoteIfOutOfMemory(message != nullptr ? message : "");
  png_longjmp(png, 1);
}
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

// Asks libpng for the simplified interface's PNG_FORMAT_BGRA rows; false
// when libpng then promises another layout (a libpng unlike the one these
// steps were made for, which the simplified interface decides for).
bool AskForBgraRows(png_structp png, png_infop info, int colour_type, bool sixteen_bits, bool alpha, int& passes) {
  png_set_expand(png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  // The file's gamma when it states none: 16-bit samples count as linear,
  // 8-bit and smaller ones as sRGB.
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, sixteen_bits ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
  if (sixteen_bits) png_set_scale_16(png);
  if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // The output: sRGB gamma, alpha not premultiplied.
  png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png_set_bgr(png);
  passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  return png_get_rowbytes(png, info) == std::size_t{width} * 4 &&
         png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA && png_get_bit_depth(png, info) == 8;
}

// Rows that arrive top first, each complete: reads the rows shown and
// stops.
void ReadShownRows(RowReading& reading, Picture& picture, std::size_t row_bytes) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  reading.rows.resize(row_bytes);
  for (png_uint_32 y = 0; y < static_cast<png_uint_32>(picture.height); ++y) {
    png_read_row(reading.png, reading.rows.data(), nullptr);
    std::copy_n(reading.rows.data(), stride, picture.pixels.data() + y * stride);
  }
}

// Interlaced (Adam7): each of the seven passes runs over the whole picture
// and libpng adds its pixels to the row it is given, so the rows shown are
// kept at full width across the passes, zeroed first like the simplified
// interface's buffer: in the picture itself when it keeps whole rows, else
// in a buffer. The rows below are decoded (a pass's data runs through
// them) but kept nowhere, and the last pass, which holds the odd rows,
// stops below the rows shown. False when the buffer would be too large.
bool ReadShownRowsInterlaced(RowReading& reading, Picture& picture, std::size_t row_bytes, png_uint_32 height,
                             int passes) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  const auto shown_rows = static_cast<png_uint_32>(picture.height);
  const bool whole_rows = row_bytes == stride;
  if (!whole_rows) {
    if (row_bytes > kMaxInterlacedRowsBytes / shown_rows) return false;
    reading.rows.assign(row_bytes * shown_rows, 0);
  }
  std::uint8_t* const kept = whole_rows ? picture.pixels.data() : reading.rows.data();
  for (int pass = 0; pass < passes; ++pass) {
    const png_uint_32 rows = pass == passes - 1 ? shown_rows : height;
    for (png_uint_32 y = 0; y < rows; ++y) {
      png_read_row(reading.png, y < shown_rows ? kept + y * row_bytes : nullptr, nullptr);
    }
  }
  if (!whole_rows) {
    for (png_uint_32 y = 0; y < shown_rows; ++y) {
      std::copy_n(reading.rows.data() + y * row_bytes, stride, picture.pixels.data() + y * stride);
    }
  }
  return true;
}

// libpng reports errors by longjmp to the setjmp here, so the steps below
// it keep nothing that needs destroying in their own frames: what they
// allocate lives in `reading` and `picture`.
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
  const bool sixteen_bits = png_get_bit_depth(reading.png, reading.info) == 16;
  const bool interlaced = png_get_interlace_type(reading.png, reading.info) != PNG_INTERLACE_NONE;

  // A picture that shows whole is read the reference way, by the simplified
  // interface, except where that interface is known to go wrong: libpng
  // 1.6's fix for a buffer overflow in png_image_finish_read (in Debian 12's
  // libpng since its security updates) scales 16-bit interlaced pictures to
  // 8 bits through a row buffer that forgets the earlier passes, so about
  // half the samples come out wrong. Read here they come out as the same
  // picture stored without interlacing does.
  const bool simplified_goes_wrong = interlaced && sixteen_bits;
  if (width <= static_cast<png_uint_32>(shown.width) && height <= static_cast<png_uint_32>(shown.height) &&
      !simplified_goes_wrong) {
    return RowResult::kWholeNeeded;
  }

  int passes = 1;
  if (!AskForBgraRows(reading.png, reading.info, png_get_color_type(reading.png, reading.info), sixteen_bits,
                      HasAlpha(reading.png, reading.info), passes))
    return RowResult::kWholeNeeded;

  picture = NewPicture(ShownSide(width, shown.width), ShownSide(height, shown.height), form);
  if (!picture) return RowResult::kNoPicture;
  const std::size_t row_bytes = std::size_t{width} * 4;
  if (passes == 1) {
    ReadShownRows(reading, *picture, row_bytes);
    return RowResult::kPicture;
  }
  return ReadShownRowsInterlaced(reading, *picture, row_bytes, height, passes) ? RowResult::kPicture
                                                                                : RowResult::kWholeNeeded;
}

}  // namespace

std::optional<Picture> DecodePng(Bytes bytes, PixelForm form, VisibleArea shown) {
  // The header is read first to choose the way of reading; pictures kept
  // whole mostly go on to the simplified interface.
  RowReading reading;
  // Both fail only when their memory cannot be had.
  reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RowError, RowWarning);
  if (reading.png == nullptr) {
    NoteFailure(FailureKind::kOutOfMemory);
    return std::nullopt;
  }
  reading.info = png_create_info_struct(reading.png);
  if (reading.info == nullptr) {
    png_destroy_read_struct(&reading.png, nullptr, nullptr);
    NoteFailure(FailureKind::kOutOfMemory);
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
