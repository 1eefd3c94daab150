// JPEG files, written by libjpeg-turbo with its default settings (4:2:0
// chroma subsampling, the accurate integer DCT) at the given quality.

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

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

// libjpeg writes the file through this destination in chunks, each
// appended to a vector reserved up front for a typical file. (libjpeg's own
// memory destination doubles its buffer as it fills, copying it each time,
// and its buffer would be copied once more into the result.)
struct VectorDestination {
  jpeg_destination_mgr base;
  EncodedFile* file;
  std::array<JOCTET, std::size_t{1} << 16> chunk;
};

VectorDestination& DestinationOf(j_compress_ptr info) { return *reinterpret_cast<VectorDestination*>(info->dest); }

// False when the memory cannot be had.
bool Append(VectorDestination& destination, std::size_t bytes) {
  try {
    destination.file->insert(destination.file->end(), destination.chunk.data(), destination.chunk.data() + bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void StartDestination(j_compress_ptr info) {
  VectorDestination& destination = DestinationOf(info);
  destination.base.next_output_byte = destination.chunk.data();
  destination.base.free_in_buffer = destination.chunk.size();
}

// libjpeg's errors leave by longjmp, which must not cross a catch block, so
// the error is raised here, outside Append's.
void FailOutOfMemory(j_compress_ptr info) {
  info->err->msg_code = JERR_OUT_OF_MEMORY;
  info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
}

boolean EmptyDestination(j_compress_ptr info) {
  VectorDestination& destination = DestinationOf(info);
  if (!Append(destination, destination.chunk.size())) FailOutOfMemory(info);
  StartDestination(info);
  return TRUE;
}

void FinishDestination(j_compress_ptr info) {
  VectorDestination& destination = DestinationOf(info);
  if (!Append(destination, destination.chunk.size() - destination.base.free_in_buffer)) FailOutOfMemory(info);
}

// Everything between setjmp and the end of writing lives in this frame, so
// a jump out of libjpeg never skips a destructor.
bool RunCompress(jpeg_compress_struct& info, ErrorManager& errors, const Image& image, int quality,
                 VectorDestination& destination) {
  if (setjmp(errors.escape) != 0) return false;
  jpeg_create_compress(&info);
  destination.base.init_destination = StartDestination;
  destination.base.empty_output_buffer = EmptyDestination;
  destination.base.term_destination = FinishDestination;
  info.dest = &destination.base;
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
  // Photographs at the usual qualities take a sixth to a tenth of their
  // pixels' bytes; a larger file grows the vector as it goes.
  EncodedFile file;
  file.reserve(image.stride * static_cast<std::size_t>(image.height) / 4 + 4096);
  auto destination = std::make_unique<VectorDestination>();
  destination->file = &file;
  const bool written = RunCompress(info, errors, image, quality, *destination);
  jpeg_destroy_compress(&info);
  if (!written) return std::nullopt;
  return file;
}

}  // namespace quorlin::encoder_internal
