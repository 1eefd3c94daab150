// The mask-and-blend loop's rate on real pictures, for scripts/bench.sh:
// the subjects and the scene are decoded first, then each subject is keyed
// and blended onto the scene row by row, as a batch does, on one thread.
// Only the blend is timed, in the process's processor time, so the figure
// can stand beside the OpenCV script's inRange + copyTo measured the same
// way on the same pixels. Prints millions of pixels a second.
// Usage: blend_rate SCENE SUBJECT...

#include <time.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/image/subject.h"
#include "core/key/window/mask_blend.h"
#include "core/key/window/window_composite.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

constexpr ColourValue kPureBlue = 16711680;

std::optional<Image> Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::optional<Picture> picture = DecodePicture(bytes);
  if (!picture) return std::nullopt;
  std::optional<Subject> subject = SubjectFromPicture(std::move(*picture));
  if (!subject) return std::nullopt;
  return std::move(subject->bgr);
}

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: blend_rate SCENE SUBJECT...\n");
    return 2;
  }
  const std::optional<Image> scene = Load(argv[1]);
  if (!scene) return 1;
  HardKeyBlend blend(MakeKeyRule(ReadKeySettings(kPureBlue, "100")));
  double seconds = 0;
  double pixels = 0;
  for (int i = 2; i < argc; ++i) {
    std::optional<Image> subject = Load(argv[i]);
    if (!subject || subject->width != scene->width || subject->height != scene->height) return 1;
    const double began = ProcessorSeconds();
    for (std::int32_t y = 0; y < subject->height; ++y)
      blend.BlendRow(subject->Row(y), scene->Row(y), static_cast<std::size_t>(subject->width));
    seconds += ProcessorSeconds() - began;
    pixels += static_cast<double>(subject->width) * subject->height;
  }
  std::printf("%.0f\n", pixels / seconds / 1e6);
  return 0;
}

}  // namespace
}  // namespace quorlin

int main(int argc, char** argv) { return quorlin::Run(argc, argv); }
