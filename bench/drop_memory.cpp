// Peak memory of one drop onto a 112 x 104 panel, measured in a process of
// its own so that nothing else has raised the high-water mark before.
//
//   drop_memory make FILE [progressive]
//                                  writes an 8000 x 6000 baseline (or
//                                  progressive) JPEG
//   drop_memory drop FILE [whole]  drops FILE as the window does (whole:
//                                  with the whole decode drops used before)
//
// Prints the file's size and how far the drop raised the process's peak
// resident memory above what it used before the drop. Goal for the JPEG:
// at most 10 MB above the file's own size (which the drop reads whole).

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/files/read_whole_file.h"
#include "core/form/load_dropped_picture.h"
#include "core/panel/draw_panel.h"
#include "tests/core/picture/encode_pictures.h"

namespace {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Make(const std::string& path, bool progressive) {
  const std::vector<std::uint8_t> file = quorlin::test_pictures::EncodeJpeg(
      {.width = 8000, .height = 6000, .progressive = progressive, .quality = 90});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}

int Drop(const std::string& path, bool whole) {
  quorlin::DrawPanel panel(112, 104, 0xFFFFFF, quorlin::BackgroundMode::kTopLeft, quorlin::ByteArray());
  const long before = PeakKilobytes();
  if (whole) {
    panel.ClearPanel();
    quorlin::PictureHandle handle = 0;
    {
      const std::optional<quorlin::ByteArray> bytes = quorlin::ReadWholeFile(path);
      if (bytes) handle = quorlin::LoadPicture(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    }
    panel.DrawPicture(handle, 0, 0);
    quorlin::UnloadPicture(handle);
  } else {
    quorlin::LoadDroppedPicture(panel, path);
  }
  const long after = PeakKilobytes();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const double file_mb = static_cast<double>(in.tellg()) / 1e6;
  const double rise_mb = static_cast<double>(after - before) * 1024 / 1e6;
  std::printf("%s drop: file %.1f MB, peak memory rose by %.1f MB (%.1f MB above the file's size)\n",
              whole ? "whole" : "cut", file_mb, rise_mb, rise_mb - file_mb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && (argc == 3 || argc == 4))
    return Make(argv[2], argc == 4 && std::string(argv[3]) == "progressive");
  if (command == "drop" && (argc == 3 || argc == 4)) return Drop(argv[2], argc == 4 && std::string(argv[3]) == "whole");
  std::fprintf(stderr, "usage: drop_memory make FILE [progressive] | drop_memory drop FILE [whole]\n");
  return 2;
}
