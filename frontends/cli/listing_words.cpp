/*
 * Formats listing presets and main-picture checks as plain text. PresetTable prints a fixed-width
 * row per preset, with its purpose wrapped underneath. SizeText renders byte counts in decimal K
 * and M units. CheckLine turns a ListingCheck, judged against ListingRules, into one report line:
 * it sorts each finding into passed or failed and prints the failed ones first.
 */
#include "frontends/cli/listing_words.h"

#include <cstdio>
#include <vector>

#include "core/listing/listing_presets.h"
#include "frontends/cli/failure_words.h"

namespace quorlin::cli {
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  // snprintf writes at most 63 characters plus the terminator into the buffer, cutting off
  // anything longer rather than running past it.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string CanvasText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// `text` under the preset's name, broken between words within 79 columns.
std::string Indented(std::string_view text) {
  // An indent of 15 puts the text under the CANVAS column, which starts after the 14-wide name
  // column and its separating space.
  constexpr std::size_t kIndent = 15;
  constexpr std::size_t kColumns = 79;
  std::string out;
  std::string line;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // A word that would carry the indent plus the line past 79 columns closes the line first. A
    // word on an empty line is added whatever its length, so it is never split.
    if (!line.empty() && kIndent + line.size() + 1 + word.size() > kColumns) {
      out += std::string(kIndent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) out += std::string(kIndent, ' ') + line + "\n";
  return out;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  // The largest unit that divides evenly is used. For example, 2000000 gives "2M", 500000 gives
  // "500K", 1500000 gives "1500K" and 1500 gives "1500 bytes"; zero gives "0M".
  if (bytes % 1000000 == 0) return std::to_string(bytes / 1000000) + "M";
  if (bytes % 1000 == 0) return std::to_string(bytes / 1000) + "K";
  return std::to_string(bytes) + " bytes";
}

std::string PresetTable() {
  std::string table;
  char line[160];
  // The header uses the same widths as the data rows below, so the columns line up.
  std::snprintf(line, sizeof line, "%-14s %-13s %-6s %-11s %s\n", "PRESET", "CANVAS", "FILL", "BACKGROUND", "SIZE LIMIT");
  table += line;
  for (const ListingPreset& preset : ListingPresets()) {
    std::snprintf(line, sizeof line, "%-14s %-13s %-6s %-11s %s\n", std::string(preset.name).c_str(),
                  CanvasText(preset.width, preset.height).c_str(), (std::to_string(preset.fill_percent) + " %").c_str(),
                  preset.white ? "white" : "-", preset.max_bytes ? SizeText(*preset.max_bytes).c_str() : "none");
    table += line;
    table += Indented(preset.serves);
  }
  return table + "Sizes are decimal: 2M is 2,000,000 bytes, the stricter reading of a guide's 2 MB.\n";
}

std::string CheckLine(const std::string& path, const ListingCheck& check, const ListingRules& rules) {
  // When the check carries a failure, that failure is the whole report and no measurement is
  // printed.
  if (check.failure) return path + ": fails: " + FailureWords(check.failure);
  std::vector<std::string> failed;
  std::vector<std::string> found;
  // tell files each finding under found or failed by its ok flag, keeping the order of the calls
  // within each list.
  const auto tell = [&](bool ok, std::string what) { (ok ? found : failed).push_back(std::move(what)); };
  tell(check.size_ok(rules), CanvasText(check.width, check.height) +
                                 (check.size_ok(rules) ? "" : ", not " + CanvasText(rules.width, rules.height)));
  if (check.fill_percent) {
    tell(check.fill_ok(rules), Format("fill %.1f %%", *check.fill_percent) + (check.fill_as_laid ? " as laid" : "") +
                                   (check.fill_ok(rules) ? "" : ", not " + std::to_string(rules.fill_percent) + " %"));
  } else {
    // With no fill measured, the fill rule always counts as failed.
    tell(false, "no product stands off the background");
  }
  // The white-edge ring is reported only when the check measured it; otherwise the line says
  // nothing about the edge.
  if (check.ring_off_white) {
    tell(check.ring_ok(), check.ring_ok() ? "white edge"
                                          : "the edge is not pure white (" + std::to_string(*check.ring_off_white) +
                                                " pixels)");
  }
  if (check.touches_edge) tell(false, "the product touches the picture's edge");
  if (check.cut_by_photo) tell(false, "the product touches the photo's edge (it may be cut off)");
  std::string bytes = std::to_string(check.bytes) + " bytes";
  if (rules.max_bytes) bytes += check.bytes_ok(rules) ? " (up to " + SizeText(*rules.max_bytes) + ")"
                                                      : ", over " + SizeText(*rules.max_bytes);
  tell(check.bytes_ok(rules), bytes);

  // One failed finding makes the whole line "fails". Failures come first, then passes, joined by
  // "; ". Example: "a.jpg: fails: fill 72.0 %, not 85 %; 1600 x 1600; 412345 bytes (up to 2M)".
  std::string line = path + (failed.empty() ? ": ok: " : ": fails: ");
  bool first = true;
  for (const std::vector<std::string>* list : {&failed, &found})
    for (const std::string& item : *list) {
      line += (first ? "" : "; ") + item;
      first = false;
    }
  return line;
}

}  // namespace quorlin::cli
