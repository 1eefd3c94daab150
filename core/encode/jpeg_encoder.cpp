// JPEG files, written by libjpeg-turbo with its default settings (the
// accurate integer DCT, 4:2:0 chroma subsampling unless whole colour is
// asked for) at the given quality.

#include <algorithm>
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

#include "core/encode/format_encoders.h"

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

// libjpeg writes the file straight into the result, which is sized up
// front for a typical file (its bytes are not zeroed first) and doubled
// should libjpeg fill it; at the end it is cut to what was written.
// (libjpeg's own memory destination doubles its buffer from 4 KiB, copying
// it each time, and its buffer would be copied once more into the result.)
struct VectorDestination {
  jpeg_destination_mgr base;
  EncodedFile* file;
};

VectorDestination& DestinationOf(j_compress_ptr info) { return *reinterpret_cast<VectorDestination*>(info->dest); }

// Points libjpeg at the room after the first `used` bytes; false when the
// memory cannot be had.
bool OfferRoom(VectorDestination& destination, std::size_t used) {
  try {
    EncodedFile& file = *destination.file;
    if (file.size() <= used) file.resize(std::max<std::size_t>(2 * file.size(), used + 65536));
    destination.base.next_output_byte = file.data() + used;
    destination.base.free_in_buffer = file.size() - used;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// libjpeg's errors leave by longjmp, which must not cross a catch block, so
// the error is raised here, outside OfferRoom's.
void FailOutOfMemory(j_compress_ptr info) {
  info->err->msg_code = JERR_OUT_OF_MEMORY;
  info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
}

void StartDestination(j_compress_ptr info) {
  if (!OfferRoom(DestinationOf(info), 0)) FailOutOfMemory(info);
}

// Called when libjpeg has filled all the room it was given.
boolean EmptyDestination(j_compress_ptr info) {
  VectorDestination& destination = DestinationOf(info);
  if (!OfferRoom(destination, destination.file->size())) FailOutOfMemory(info);
  return TRUE;
}

void FinishDestination(j_compress_ptr info) {
  VectorDestination& destination = DestinationOf(info);
  destination.file->resize(destination.file->size() - destination.base.free_in_buffer);
}

// A flat white block is brightness 255, level-shifted to 127; the DCT
// gives it a DC of 127 * 8 = 1016 in the quantiser's units. libjpeg
// divides by the table's step and rounds, and the decoder multiplies back:
// unless that comes back at 1012 or more, the block decodes below 254.5
// and rounds to 254 or less, which libjpeg's tables do at 20 of the
// qualities below 46. The largest step at or below the table's that brings
// white back whole is taken instead; every other quality keeps its table.
constexpr int kWhiteDc = 1016;
constexpr int kLowestWhiteDc = 1012;

void KeepWhiteWhole(jpeg_compress_struct& info) {
  JQUANT_TBL* brightness = info.quant_tbl_ptrs[0];
  int step = brightness->quantval[0];
  while (step > 1 && step * ((kWhiteDc + step / 2) / step) < kLowestWhiteDc) --step;
  brightness->quantval[0] = static_cast<UINT16>(step);
}

// Everything between setjmp and the end of writing lives in this frame, so
// a jump out of libjpeg never skips a destructor.
bool RunCompress(jpeg_compress_struct& info, ErrorManager& errors, const Image& image, int quality, JpegColour colour,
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
  if (colour == JpegColour::kFull) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
    KeepWhiteWhole(info);
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<std::int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

Encoded EncodeJpeg(const Image& image, int quality, JpegColour colour) {
  if (image.channels != 1 && image.channels != 3) return std::nullopt;
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.base.output_message = OutputMessage;
  // Photographs at the usual qualities take a sixth to a tenth of their
  // pixels' bytes; a larger file grows as it goes.
  EncodedFile file;
  file.resize(image.stride * static_cast<std::size_t>(image.height) / 4 + 4096);
  auto destination = std::make_unique<VectorDestination>();
  destination->file = &file;
  const bool written = RunCompress(info, errors, image, quality, colour, *destination);
  jpeg_destroy_compress(&info);
  if (!written) return std::nullopt;
  return file;
}

}  // namespace quorlin::encoder_internal
