// JPEG files, written by libjpeg-turbo with its default settings (4:2:0
// chroma subsampling, the accurate integer DCT) at the given quality.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

// Rows go in as blue, green, red, which needs libjpeg-turbo's extended
// colour spaces.
#ifndef JCS_EXTENSIONS
#error "the JPEG encoder needs libjpeg-turbo (JCS_EXT_BGR)"
#endif

#include "core/composite/picture_encoders.h"

namespace quorlin::encoder_internal {
namespace {

// libjpeg's own error handler ends the process; ours jumps back instead.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void OutputMessage(j_common_ptr) {}

// libjpeg's output buffer, grown by libjpeg with malloc; freed here.
struct Output {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  ~Output() { std::free(bytes); }
};

// Everything between setjmp and the end of writing lives in this frame, so
// a jump out of libjpeg never skips a destructor.
bool RunCompress(jpeg_compress_struct& info, ErrorManager& errors, const Image& image, int quality,
                 Output& output) {
  if (setjmp(errors.escape) != 0) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output.bytes, &output.size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = image.channels;
  info.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<std::int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

Encoded EncodeJpeg(const Image& image, int quality) {
  if (image.channels != 1 && image.channels != 3) return std::nullopt;
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.base.output_message = OutputMessage;
  Output output;
  const bool written = RunCompress(info, errors, image, quality, output);
  jpeg_destroy_compress(&info);
  if (!written || output.bytes == nullptr) return std::nullopt;
  return std::vector<std::uint8_t>(output.bytes, output.bytes + output.size);
}

}  // namespace quorlin::encoder_internal
