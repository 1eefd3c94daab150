#include "frontends/cli/help_text.h"

#include <algorithm>

#include "frontends/cli/option_table.h"

namespace quorlin::cli {
namespace {

constexpr std::string_view kPurpose =
    "Composites subjects photographed in front of one solid colour onto a scene, at the subjects' full size, "
    "with the key rule of the Quorlin window.";

constexpr std::string_view kExitStatus =
    "0 when every subject was written, 1 when any subject failed (each failure is reported on its own line "
    "and the other subjects are still written), 2 for a usage error (nothing is written).";

struct Example {
  std::string_view command;
  std::string_view meaning;
};

constexpr Example kExamples[] = {
    {"quorlin-cli -s beach.jpg portrait.jpg", "writes portrait-composite.png beside portrait.jpg"},
    {"quorlin-cli -s studio.png -k 00FF00 -t 80 --soft 30 --despill -o out/%n.jpg shots/*.jpg",
     "green screen with soft, despilled edges, one JPEG per shot in out/"},
    {"quorlin-cli --cutout -k auto --mask product.png", "product-cutout.png and product-mask.png"},
};

std::string Usage(const OptionSpec& option) {
  std::string text;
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
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

std::string HelpText() {
  std::string text = "Usage: " + std::string(Synopsis()) + "\n\n" + std::string(kPurpose) + "\n\nOptions:\n";
  std::size_t width = 0;
  for (const OptionSpec& option : OptionTable()) width = std::max(width, Usage(option).size());
  for (const OptionSpec& option : OptionTable()) {
    const std::string usage = Usage(option);
    text += "  " + usage + std::string(width - usage.size() + 2, ' ') + std::string(option.summary) + "\n";
  }
  text += "\nExamples:\n";
  for (const Example& example : kExamples) {
    text += "  " + std::string(example.command) + "\n      " + std::string(example.meaning) + "\n";
  }
  text += "\nExit status: " + std::string(kExitStatus) + "\n";
  return text;
}

std::string ManPage() {
  std::string page;
  page += ".\\\" Written from the option table in frontends/cli/option_table.cpp; a test keeps them equal.\n";
  page += ".TH QUORLIN\\-CLI 1 \"\" \"" + std::string(kProgramName) + " " + std::string(ProgramVersion()) +
          "\" \"User Commands\"\n";
  page += ".SH NAME\nquorlin\\-cli \\- composite key\\-colour photographs onto a scene at full size\n";
  page += ".SH SYNOPSIS\n.nf\n" + Roff(Synopsis()) + "\n.fi\n";
  page += ".SH DESCRIPTION\n" + Roff(kPurpose) + "\n.PP\n" +
          Roff("Each subject is composited on its own, in parallel with -j; a subject that fails is reported "
               "and does not stop the others. While standard error is a terminal, a progress bar shows "
               "the pictures done, the rate and the time left.") +
          "\n";
  page += ".SH OPTIONS\n";
  for (const OptionSpec& option : OptionTable()) {
    page += ".TP\n.B " + Roff(Usage(option)) + "\n" + Roff(option.details) + "\n";
  }
  page += ".SH EXIT STATUS\n" + Roff(kExitStatus) + "\n";
  page += ".SH EXAMPLES\n";
  for (const Example& example : kExamples) {
    page += ".TP\n.B " + Roff(example.command) + "\n" + Roff(example.meaning) + "\n";
  }
  return page;
}

}  // namespace quorlin::cli
