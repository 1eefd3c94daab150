// The floor of a batch's file work, for scripts/bench.sh: libjpeg-turbo
// decoding the scene and every subject and encoding one result a subject,
// in one process, with the encoder's settings quorlin-cli uses (quality as
// given, 4:2:0, the accurate integer DCT). Nothing is composited.
//
// What is encoded decides what encoding costs: a composite, mostly scene,
// holds more detail than a subject, mostly flat screen, and its entropy
// coding takes longer (its JPEG is about half as large again). So the
// results encoded are the very composites quorlin-cli makes, given as
// 24-bit BMP files (quorlin-cli -o DIR/%n.bmp) and read into memory before
// the work starts; the files this floor writes are then the same bytes as
// quorlin-cli's. Without RESULTS (a "-"), each subject's own pixels are
// encoded instead, a floor that flatters itself.
//
// It prints the processor time (user and system) of the whole process and
// its wall-clock time since it started, both less the reading of the
// composites, in seconds, for scripts/bench.sh to set beside the others'.
// Usage: jpeg_floor QUALITY OUT_FOLDER RESULTS_FOLDER|- SCENE SUBJECT...

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  unsigned char chunk[1 << 16];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

std::uint32_t Little32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// An uncompressed 24-bit bottom-up BMP into top-down blue, green, red rows;
// false when it is not one. Its size must be `width` x `height`, unless
// they are 0: then they are set to its size.
bool ReadBmp(const std::string& path, JDIMENSION& width, JDIMENSION& height, std::vector<unsigned char>& pixels) {
  const std::vector<unsigned char> bytes = ReadFile(path);
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (width == 0 && height == 0) {
    width = Little32(bytes, 18);
    height = Little32(bytes, 22);
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return false;
  }
  const std::size_t offset = Little32(bytes, 10);
  const std::size_t row = static_cast<std::size_t>(width) * 3, stride = (row + 3) & ~std::size_t{3};
  if (Little32(bytes, 18) != width || Little32(bytes, 22) != height || (bytes[28] | bytes[29] << 8) != 24 ||
      Little32(bytes, 30) != 0 || bytes.size() < offset + stride * height)
    return false;
  pixels.resize(row * height);
  for (JDIMENSION y = 0; y < height; ++y)
    std::memcpy(pixels.data() + y * row, bytes.data() + offset + (height - 1 - y) * stride, row);
  return true;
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

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string Stem(const std::string& path) {
  const std::string name = BaseName(path);
  return name.substr(0, name.find_last_of('.'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: jpeg_floor QUALITY OUT_FOLDER RESULTS_FOLDER|- SCENE SUBJECT...\n");
    return 2;
  }
  const int quality = std::atoi(argv[1]);
  const std::string folder = argv[2];
  const std::string results_folder = argv[3];
  const bool own_pixels = results_folder == "-";
  const int first_subject = 5;

  // The composites, read before the work and taken off its time. They
  // must all have one size, the subjects', checked as each is decoded.
  std::vector<std::vector<unsigned char>> results(static_cast<std::size_t>(argc - first_subject));
  std::vector<unsigned char> scene;
  JDIMENSION width = 0, height = 0;
  const double started = WallSeconds();
  double reading = 0, reading_wall = 0;
  if (!own_pixels) {
    const double start = ProcessorSeconds(), start_wall = WallSeconds();
    for (int i = first_subject; i < argc; ++i) {
      const std::string bmp = results_folder + "/" + Stem(argv[i]) + ".bmp";
      if (!ReadBmp(bmp, width, height, results[static_cast<std::size_t>(i - first_subject)])) {
        std::fprintf(stderr, "jpeg_floor: %s is not a 24-bit BMP of the subjects' size\n", bmp.c_str());
        return 1;
      }
    }
    reading = ProcessorSeconds() - start;
    reading_wall = WallSeconds() - start_wall;
  }

  std::vector<unsigned char> pixels;
  JDIMENSION scene_width = 0, scene_height = 0;
  if (!Decode(ReadFile(argv[4]), scene, scene_width, scene_height)) return 1;
  for (int i = first_subject; i < argc; ++i) {
    JDIMENSION subject_width = 0, subject_height = 0;
    if (!Decode(ReadFile(argv[i]), pixels, subject_width, subject_height)) return 1;
    if (!own_pixels && (subject_width != width || subject_height != height)) {
      std::fprintf(stderr, "jpeg_floor: %s is not the first subject's size\n", argv[i]);
      return 1;
    }
    const std::vector<unsigned char>& result = own_pixels ? pixels : results[static_cast<std::size_t>(i - first_subject)];
    if (!Encode(result, subject_width, subject_height, quality, folder + "/" + BaseName(argv[i]))) return 1;
  }
  std::printf("%.3f %.3f\n", ProcessorSeconds() - reading, WallSeconds() - started - reading_wall);
  return 0;
}
