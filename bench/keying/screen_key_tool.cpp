// Cuts one subject out with the screen keyer and writes the result as a
// PNG with straight (not premultiplied) alpha, for the keying benchmark and
// for tuning experiments: every setting of the keyer can be given.
//
//   screen_key_tool [options] IN OUT.png
//     --key RRGGBB    the screen's colour (default: found from the border)
//     --low N         low clip in thousandths (default: from the noise)
//     --high N        high clip in thousandths (default: from the noise)
//     --spill N       despill strength in percent (default 100)
//     --mask FILE     also write the opacity as a grey PNG
//     --keep-shadow   keep a shadow on the screen as a black matte
//     --reflections   the subject solid inside its outline
//     --quiet         do not print what was used
//
// Exit status 0 on success, 1 on bad arguments, 2 when the picture cannot be
// read or keyed, 3 when a file cannot be written.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/encode/picture_encoder.h"
#include "core/files/read_whole_file.h"
#include "core/files/write_whole_file.h"
#include "core/image/subject.h"
#include "core/key/screen/screen_key.h"
#include "core/picture/decoder.h"

namespace {

using quorlin::ScreenKeyStatus;

std::optional<int> ParseInt(std::string_view text, int base = 10) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const char* StatusText(ScreenKeyStatus status) {
  switch (status) {
    case ScreenKeyStatus::kReady: return "ready";
    case ScreenKeyStatus::kGreyKey: return "the screen colour is grey: no channel dominates it";
    case ScreenKeyStatus::kNoKey: return "no key given and the border is transparent";
    case ScreenKeyStatus::kBadSubject: return "inconsistent subject";
    case ScreenKeyStatus::kOutOfMemory: return "out of memory";
  }
  return "?";
}

bool Write(const std::string& path, const quorlin::Image& image) {
  const auto bytes = quorlin::EncodePicture(image, quorlin::PictureFormat::kPng);
  if (!bytes) {
    std::fprintf(stderr, "screen_key_tool: cannot encode %s\n", path.c_str());
    return false;
  }
  const quorlin::WriteResult written = quorlin::WriteWholeFile(path, *bytes);
  if (!written.ok) std::fprintf(stderr, "screen_key_tool: %s: not written\n", path.c_str());
  return written.ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: screen_key_tool [--key RRGGBB] [--low N] [--high N] [--spill N] [--mask FILE] [--quiet] "
               "IN OUT.png\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  quorlin::ScreenKeySettings settings;
  std::string mask_path;
  bool quiet = false;
  std::string paths[2];
  int path_count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    std::optional<int> value;
    if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--reflections") {
      settings.reflections = true;
    } else if (arg == "--keep-shadow") {
      settings.keep_shadow = true;
    } else if (arg == "--mask" && has_value) {
      mask_path = argv[++i];
    } else if (arg == "--key" && has_value && (value = ParseInt(argv[++i], 16)) && *value >= 0 && *value <= 0xFFFFFF) {
      // RRGGBB as written to a ColourValue: red in the low byte.
      settings.key = ((*value >> 16) & 0xFF) | (*value & 0xFF00) | ((*value & 0xFF) << 16);
    } else if (arg == "--low" && has_value && (value = ParseInt(argv[++i]))) {
      settings.clip_low = *value;
    } else if (arg == "--high" && has_value && (value = ParseInt(argv[++i]))) {
      settings.clip_high = *value;
    } else if (arg == "--spill" && has_value && (value = ParseInt(argv[++i]))) {
      settings.spill = *value;
    } else if (!arg.starts_with("--") && path_count < 2) {
      paths[path_count++] = std::string(arg);
    } else {
      return Usage();
    }
  }
  if (path_count != 2) return Usage();

  const auto file = quorlin::ReadWholeFile(paths[0]);
  if (!file) {
    std::fprintf(stderr, "screen_key_tool: cannot read %s\n", paths[0].c_str());
    return 2;
  }
  auto picture = quorlin::DecodePicture(std::span<const std::uint8_t>(file->data(), file->size()));
  if (!picture) {
    std::fprintf(stderr, "screen_key_tool: %s is no picture\n", paths[0].c_str());
    return 2;
  }
  auto subject = quorlin::SubjectFromPicture(std::move(*picture));
  if (!subject) {
    std::fprintf(stderr, "screen_key_tool: cannot use %s\n", paths[0].c_str());
    return 2;
  }
  const quorlin::ScreenKeyPlan plan = quorlin::PlanScreenKey(*subject, settings);
  const quorlin::ScreenKeyReport& report = plan.report();
  if (!plan.ready()) {
    std::fprintf(stderr, "screen_key_tool: %s: %s\n", paths[0].c_str(), StatusText(report.status));
    return 2;
  }
  if (!quiet) {
    std::printf("key %02X%02X%02X (%s, excess %d), clips %d..%d (%s), spill %d%%%s\n", report.key & 0xFF,
                (report.key >> 8) & 0xFF, (report.key >> 16) & 0xFF, report.key_found ? "found" : "given",
                report.key_excess, report.clip_low, report.clip_high, report.clips_found ? "found" : "given",
                report.spill, report.screen_seen ? "" : ", no clean screen seen");
  }
  auto result = quorlin::ScreenKeyCutOut(std::move(*subject), plan, !mask_path.empty());
  if (!result) {
    std::fprintf(stderr, "screen_key_tool: %s: out of memory\n", paths[0].c_str());
    return 2;
  }
  if (!Write(paths[1], result->picture)) return 3;
  if (!mask_path.empty() && !Write(mask_path, *result->mask)) return 3;
  return 0;
}
