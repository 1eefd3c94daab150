// PNG files, written by libpng with its adaptive row filters and zlib at
// level 3.

#include <png.h>

#include <csetjmp>

#include "core/composite/picture_encoders.h"

namespace quorlin::encoder_internal {
namespace {

struct Sink {
  std::vector<std::uint8_t>* file;
  bool out_of_memory = false;
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->file->insert(sink->file->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
  }
  // libpng's errors leave by longjmp, which must not cross a catch block.
  if (sink->out_of_memory) png_error(png, "out of memory");
}

void FlushData(png_structp) {}

// libpng prints warnings by default; there is nobody to read them.
void IgnoreWarning(png_structp, png_const_charp) {}

// Everything between setjmp and the end of writing lives in this frame, so
// a jump out of libpng never skips a destructor.
bool RunWrite(png_structp png, png_infop info, const Image& image, Sink& sink) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &sink, WriteData, FlushData);
  const int colour_type = image.channels == 1   ? PNG_COLOR_TYPE_GRAY
                          : image.channels == 3 ? PNG_COLOR_TYPE_RGB
                                                : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Photographs hardly compress further at zlib's default level 6, which
  // took 1.6 times as long as level 3 on 4000 x 3000 results for a file no
  // smaller; a batch of full-size results is better served by level 3.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // Our rows are blue, green, red (and alpha); libpng swaps them as it goes.
  if (image.channels > 1) png_set_bgr(png);
  for (std::int32_t y = 0; y < image.height; ++y) png_write_row(png, image.Row(y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Encoded EncodePng(const Image& image, PngEffort effort) {
  // Choosing among five filters per row and zlib's longer matches cost most
  // of the time on photographs and gain them little; the quick effort does
  // without them and deflates on every core.
  if (effort == PngEffort::kQuick) return EncodePngInBands(image);
  if (image.channels != 1 && image.channels != 3 && image.channels != 4) return std::nullopt;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  std::vector<std::uint8_t> file;
  Sink sink{&file};
  const bool written = RunWrite(png, info, image, sink);
  png_destroy_write_struct(&png, &info);
  if (!written) return std::nullopt;
  return file;
}

}  // namespace quorlin::encoder_internal
