// The floor of a batch's file work, for scripts/bench.sh: libjpeg-turbo
// decoding the scene and every subject and encoding one result a subject,
// in one process, with the encoder's settings quorlin-cli uses (quality as
// given, 4:2:0, the accurate integer DCT). Nothing is composited: each
// result is its subject's own pixels, so whatever quorlin-cli takes above
// this is its own work. Buffers are reused from one picture to the next, as
// the fastest program of this kind would.
// Usage: jpeg_floor QUALITY OUT_FOLDER SCENE SUBJECT...

#include <cstdio>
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
  for (int i = 4; i < argc; ++i) {
    if (!Decode(ReadFile(argv[i]), pixels, width, height)) return 1;
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    if (!Encode(pixels, width, height, quality, folder + "/" + name)) return 1;
  }
  return 0;
}
