// The floor of a batch's file work, for scripts/bench.sh: libjpeg-turbo
// decoding the scene and every subject and encoding one result a subject,
// in one process, with the encoder's settings quorlin-cli uses (quality as
// given, 4:2:0, the accurate integer DCT). Nothing is composited, so
// whatever quorlin-cli takes above this is its own work. Buffers are reused
// from one picture to the next, as the fastest program of this kind would.
//
// Which pixels each result has matters: a composite holds the scene's
// detail where the subject had flat screen, and costs libjpeg half as much
// again to encode. By default each result is its subject's own pixels. With
// --results, it is the composite quorlin-cli made of that subject (a
// 24-bit BMP of it, one a subject, in the same order), so both encode the
// same pixels; reading those files is not the floor's work, and the
// processor time it took is printed ("excluded SECONDS") for the caller to
// take off.
// Usage: jpeg_floor QUALITY OUT_FOLDER SCENE SUBJECT... [--results BMP...]

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

std::vector<unsigned char> ReadFile(const char* path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  unsigned char chunk[1 << 16];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// Decodes into `pixels` (blue, green, red rows); false on a bad file.
bool Decode(const std::vector<unsigned char>& file, std::vector<unsigned char>& pixels, JDIMENSION& width,
            JDIMENSION& height) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // exits on a fatal error: fine for a benchmark
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  if (pixels.size() < stride * height) pixels.resize(stride * height);
  while (info.output_scanline < height) {
    JSAMPROW row = pixels.data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool Encode(const std::vector<unsigned char>& pixels, JDIMENSION width, JDIMENSION height, int quality,
            const std::string& path) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + info.next_scanline * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool ok = file != nullptr && std::fwrite(out, 1, size, file) == size && std::fclose(file) == 0;
  std::free(out);
  return ok;
}

// The pixels of a 24-bit BMP as blue, green, red rows, top row first;
// false for anything else.
bool ReadBmp(const char* path, std::vector<unsigned char>& pixels, JDIMENSION width, JDIMENSION height) {
  const std::vector<unsigned char> file = ReadFile(path);
  const auto word = [&file](std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || (file[28] | file[29] << 8) != 24) return false;
  const std::uint32_t offset = word(10);
  const auto file_width = static_cast<std::int32_t>(word(18));
  const auto file_height = static_cast<std::int32_t>(word(22));
  const std::size_t rows = static_cast<std::size_t>(file_height < 0 ? -file_height : file_height);
  if (file_width != static_cast<std::int32_t>(width) || rows != height) return false;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  const std::size_t padded = (row + 3) & ~std::size_t{3};
  if (file.size() < offset + padded * rows) return false;
  pixels.resize(row * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const std::size_t from = file_height < 0 ? y : rows - 1 - y;
    std::memcpy(pixels.data() + y * row, file.data() + offset + from * padded, row);
  }
  return true;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: jpeg_floor QUALITY OUT_FOLDER SCENE SUBJECT...\n");
    return 2;
  }
  const int quality = std::atoi(argv[1]);
  const std::string folder = argv[2];
  std::vector<unsigned char> scene;
  std::vector<unsigned char> pixels;
  JDIMENSION width = 0, height = 0;
  if (!Decode(ReadFile(argv[3]), scene, width, height)) return 1;
  int subjects_end = argc;
  for (int i = 4; i < argc; ++i)
    if (std::strcmp(argv[i], "--results") == 0) subjects_end = i;
  const int subjects = subjects_end - 4;
  const bool results = subjects_end < argc;
  if (results && argc - subjects_end - 1 != subjects) {
    std::fprintf(stderr, "jpeg_floor: one result a subject\n");
    return 2;
  }
  std::vector<unsigned char> result;
  double excluded = 0;
  for (int i = 0; i < subjects; ++i) {
    const char* subject = argv[4 + i];
    if (!Decode(ReadFile(subject), pixels, width, height)) return 1;
    std::string name = subject;
    name = name.substr(name.find_last_of('/') + 1);
    if (results) {
      const double before = ProcessorSeconds();
      if (!ReadBmp(argv[subjects_end + 1 + i], result, width, height)) return 1;
      excluded += ProcessorSeconds() - before;
    }
    if (!Encode(results ? result : pixels, width, height, quality, folder + "/" + name)) return 1;
  }
  if (results) std::printf("excluded %.6f\n", excluded);
  return 0;
}
