/*
 * Builds the --help text and the roff man page from the same sources: the synopses, the option
 * table, the listing presets, and the fixed purpose, exit-status and example texts here. Wrap
 * fills lines for the terminal, Usage renders an option's letters and argument, and Roff escapes
 * text for roff. HelpText lines every option's summary up in one column after the widest usage.
 * ManPage writes its sections in a fixed order, one .TP entry per option, preset and example.
 */
#include "frontends/cli/help_text.h"

#include <algorithm>

#include "core/listing/listing_presets.h"
#include "frontends/cli/listing_words.h"
#include "frontends/cli/option_table.h"

namespace quorlin::cli {
namespace {

constexpr std::string_view kPurpose =
    "Composites subjects photographed in front of one solid colour onto a scene, at the subjects' full size, "
    "with the key rule of the Quorlin window; cuts them out (--cutout); or makes each photo the main picture "
    "of a product listing (--canvas, --preset), and checks main pictures (--check, --check-only).";

constexpr std::string_view kPresetsPurpose =
    "--preset NAME takes a main picture's canvas, fill, background and size limit from one of these, made from "
    "the marketplaces' published guides for main pictures (2026). Sizes are decimal: 2M is 2,000,000 bytes, "
    "the stricter reading of a guide's 2 MB.";

constexpr std::string_view kExitStatus =
    "0 when every subject was written, 1 when any subject failed (each failure is reported on its own line "
    "and the other subjects are still written) or, with --check or --check-only, any picture failed a rule, "
    "2 for a usage error (nothing is written).";

struct Example {
  std::string_view command;
  std::string_view meaning;
};

// Each command is wrapped so that its broken lines end in a space and a backslash, which lets it
// still paste into a shell as one command. In the help its meaning follows, indented six columns;
// in the man page it becomes a .TP entry.
constexpr Example kExamples[] = {
    {"quorlin-cli -s beach.jpg portrait.jpg", "writes portrait-composite.png beside portrait.jpg"},
    {"quorlin-cli -s studio.png --keyer window -k 00FF00 -t 80 --soft 30 --despill -o out/%n.jpg shots/*.jpg",
     "green screen keyed by the window's rule with soft, despilled edges, one JPEG per shot in out/"},
    {"quorlin-cli --cutout -k auto --mask product.png", "product-cutout.png and product-mask.png"},
    {"quorlin-cli --preset square-1600 --check -o listing/ photos/*.jpg",
     "a main picture per photo in listing/: 1600 x 1600 JPEG on white, the product filling 85 %, each read back "
     "and checked"},
    {"quorlin-cli --canvas 1200x1600 --fill 80 --align bottom --max-size 2M -o main/%n.jpg photos/*.jpg",
     "3:4 main pictures, the products standing on a floor line, each file at most 2,000,000 bytes"},
    {"quorlin-cli --check-only --preset square-1600 listing/*.jpg",
     "checks main pictures made by any program; exit status 1 when any fails"},
};

// Terminals are 80 columns unless told otherwise; a line as long as that
// already wraps on some, so the help keeps within one column less.
constexpr std::size_t kColumns = 79;

// `text` broken between words into lines of at most kColumns: the first
// starts with `first`, the others with `rest` (both count). A bracketed
// group ("[--fit MODE]") counts as one word, so an option stays with its
// value; a word longer than a line stands alone, unbroken. `join` ends each line but the last
// (" \\" for a command that must still paste as one).
std::string Wrap(std::string_view text, const std::string& first, const std::string& rest,
                 std::string_view join = "") {
  std::string out = first;
  std::size_t line_start = 0;
  bool line_empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = at;
    // Scans to the next space outside brackets. depth counts nested '[', so "[--background
    // COLOUR|-s SCENE [--fit MODE]]" stays one word. A ']' at depth 0 is taken as an ordinary
    // character rather than driving depth negative.
    for (int depth = 0; end < text.size() && (depth > 0 || text[end] != ' '); ++end) {
      if (text[end] == '[') ++depth;
      if (text[end] == ']' && depth > 0) --depth;
    }
    // Only trailing spaces were left, so the text is done. Empty text therefore returns just
    // `first` and a newline.
    if (end == at) break;
    const std::string_view word = text.substr(at, end - at);
    // Room is reduced by the join's length so that a line plus its join still fits in 79 columns.
    // With a two-character join, a line holds at most 77 characters before it.
    const std::size_t room = kColumns - std::min(kColumns, join.size());
    // The current line is measured from line_start, so the `first` or `rest` prefix counts toward
    // the width. A word is never moved off a line that is still empty, so an overlong word stands
    // alone. Example: a 70-character line and a 10-character word give 70 + 1 + 10 = 81 > 79, so
    // the word starts a new line.
    if (!line_empty && out.size() - line_start + 1 + word.size() > room) {
      out += std::string(join) + "\n";
      line_start = out.size();
      out += rest;
      line_empty = true;
    }
    if (!line_empty) out += ' ';
    out += word;
    line_empty = false;
    at = end;
  }
  return out + "\n";
}

std::string Usage(const OptionSpec& option) {
  std::string text;
  // A '\0' short name or an empty long name means the option has none. For example, 'o' alone
  // gives "-o OUTPUT", and both names give "-h, --help".
  if (option.short_name != '\0') text = std::string("-") + option.short_name;
  if (!option.long_name.empty()) text += (text.empty() ? "--" : ", --") + std::string(option.long_name);
  if (!option.argument.empty()) text += " " + std::string(option.argument);
  return text;
}

// roff: a backslash is written \e, a minus sign \-, and a line may not
// start with a control character.
std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Each character is handled once, so a backslash written by this step is never escaped again.
    // Every '-' becomes \- so that roff prints a minus sign rather than a hyphen.
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // \& is a zero-width character, so a leading '.' or apostrophe is printed rather than read as a
  // roff request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

std::string HelpText() {
  const std::string usage_start = "Usage: " + std::string(kProgramName) + " ";
  const std::string indent(usage_start.size(), ' ');
  // The synopsis starts with the program name and a space. That prefix is cut off and replaced by
  // "Usage: " plus the name, and continuation lines are indented to line up under the first
  // argument.
  std::string text = Wrap(Synopsis().substr(kProgramName.size() + 1), usage_start, indent);
  // The other synopses start with the program name under the first line's name, at column 7 (the
  // width of "Usage: "), and wrap to the same indent.
  const std::string other_start = std::string(usage_start.size() - kProgramName.size() - 1, ' ') +
                                  std::string(kProgramName) + " ";
  for (const std::string_view other : OtherSynopses()) text += Wrap(other.substr(kProgramName.size() + 1), other_start, indent);
  text += "\n" + Wrap(kPurpose, "", "") + "\nOptions:\n";
  std::size_t width = 0;
  // A first pass finds the widest usage so every summary starts in one column. Each row is two
  // spaces, the usage, padding to that width, then two more spaces; continuation lines are
  // indented width + 4 to match.
  for (const OptionSpec& option : OptionTable()) width = std::max(width, Usage(option).size());
  for (const OptionSpec& option : OptionTable()) {
    const std::string usage = Usage(option);
    text += Wrap(option.summary, "  " + usage + std::string(width - usage.size() + 2, ' '), std::string(width + 4, ' '));
  }
  text += "\nExamples:\n";
  for (const Example& example : kExamples) {
    text += Wrap(example.command, "  ", "      ", " \\") + Wrap(example.meaning, "      ", "      ");
  }
  text += "\n" + Wrap(kExitStatus, "Exit status: ", "");
  return text;
}

std::string ManPage() {
  std::string page;
  page += ".\\\" Written from the option table in frontends/cli/option_table.cpp; a test keeps them equal.\n";
  page += ".TH QUORLIN\\-CLI 1 \"\" \"" + std::string(kProgramName) + " " + std::string(ProgramVersion()) +
          "\" \"User Commands\"\n";
  page += ".SH NAME\nquorlin\\-cli \\- composite key\\-colour photographs onto a scene at full size\n";
  // In .nf (no-fill) mode roff keeps the line breaks Wrap made. Continuation lines are indented by
  // the name's length plus one.
  page += ".SH SYNOPSIS\n.nf\n" + Roff(Wrap(Synopsis(), "", std::string(kProgramName.size() + 1, ' ')));
  for (const std::string_view other : OtherSynopses())
    page += Roff(Wrap(other, "", std::string(kProgramName.size() + 1, ' ')));
  page += ".fi\n";
  page += ".SH DESCRIPTION\n" + Roff(kPurpose) + "\n.PP\n" +
          Roff("Each subject is composited on its own, in parallel with -j; a subject that fails is reported "
               "and does not stop the others. While standard error is a terminal, a progress bar shows "
               "the pictures done, the rate and the time left.") +
          "\n";
  page += ".SH OPTIONS\n";
  for (const OptionSpec& option : OptionTable()) {
    page += ".TP\n.B " + Roff(Usage(option)) + "\n" + Roff(option.details) + "\n";
  }
  page += ".SH PRESETS\n" + Roff(kPresetsPurpose) + "\n";
  for (const ListingPreset& preset : ListingPresets()) {
    // SizeText gives the limit as a user would write it, for example 2000000 bytes as "2M"; a
    // preset without a limit says so instead.
    std::string line = std::to_string(preset.width) + " x " + std::to_string(preset.height) + ", the product " +
                       std::to_string(preset.fill_percent) + " %, " + (preset.white ? "on white" : "") +
                       (preset.max_bytes ? ", at most " + SizeText(*preset.max_bytes) : std::string(", no size limit")) +
                       ". " + std::string(preset.serves) + ".";
    page += ".TP\n.B " + Roff(preset.name) + "\n" + Roff(line) + "\n";
  }
  page += ".SH EXIT STATUS\n" + Roff(kExitStatus) + "\n";
  page += ".SH EXAMPLES\n";
  for (const Example& example : kExamples) {
    page += ".TP\n.B " + Roff(example.command) + "\n" + Roff(example.meaning) + "\n";
  }
  return page;
}

}  // namespace quorlin::cli
