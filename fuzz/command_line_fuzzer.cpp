// The two command lines on arbitrary argument lists: quorlin-cli's
// (ParseCommandLine, then PlanOutputs, which names every output) and the
// window program's (ReadProgramArguments). Whatever the arguments, each
// gives a usage error or something to do, never a crash, an exception that
// escapes or an endless loop:
//   - a usage error says what is wrong in one line (the argument it quotes
//     may hold a line break of its own), and nothing else does;
//   - a run has every number within its range and a job for each subject
//     once its outputs are planned;
//   - the window program loads at most two files, each on a panel.
//
// An input is the first byte (the number of cores, for -j's default), then
// the arguments separated by NUL bytes. Only names are planned: nothing is
// created, read or written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/form/program_arguments.h"
#include "frontends/cli/command_line.h"
#include "frontends/cli/output_plan.h"

namespace {

// More arguments than this only repeat what fewer show.
constexpr std::size_t kMostArguments = 64;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "command_line_fuzzer: %s\n", what);
  std::abort();
}

// Whether an argument holds a line break, which an error quoting it keeps.
bool any_line_break = false;

bool OneLine(const std::string& text) {
  return !text.empty() && (any_line_break || text.find('\n') == std::string::npos);
}

void CheckCli(const std::vector<std::string>& arguments, int cores) {
  using quorlin::cli::ParsedCommandLine;
  const ParsedCommandLine parsed = quorlin::cli::ParseCommandLine(arguments, cores);
  if (parsed.action == ParsedCommandLine::Action::kUsageError) {
    if (!OneLine(parsed.error)) Fail("a usage error without its one line");
    return;
  }
  if (!parsed.error.empty()) Fail("an error beside an action");
  if (parsed.action != ParsedCommandLine::Action::kRun) return;
  const quorlin::cli::Settings& s = parsed.settings;
  if (s.jobs < 1 || s.quality < 1 || s.quality > 100 || s.spill < 0 || s.spill > 100 || s.shadow_strength < 0 ||
      s.shadow_strength > 100 || s.softness < 0)
    Fail("a number out of its range");
  if (s.check_only) return;  // nothing is written, so nothing is named
  const quorlin::cli::OutputPlan plan = quorlin::cli::PlanOutputs(s);
  if (!plan.usage_error.empty()) {
    if (!OneLine(plan.usage_error)) Fail("the output's usage error is more than one line");
    return;
  }
  if (plan.jobs.size() != s.subjects.size()) Fail("not one job for each subject");
}

void CheckWindowProgram(const std::vector<std::string>& arguments) {
  const quorlin::ProgramArguments read = quorlin::ReadProgramArguments(arguments);
  switch (read.action) {
    case quorlin::ProgramArguments::Action::kUsageError:
      if (!OneLine(read.error)) Fail("the window program's usage error without its one line");
      return;
    case quorlin::ProgramArguments::Action::kHelp:
    case quorlin::ProgramArguments::Action::kStart:
      if (!read.error.empty()) Fail("the window program's error beside an action");
      if (read.drops.size() > 2) Fail("the window program loads more than two files");
      return;
  }
  Fail("the window program's action is none of its three");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int cores = 1 + data[0] % 64;
  std::vector<std::string> arguments;
  std::string argument;
  for (std::size_t i = 1; i < size && arguments.size() < kMostArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(std::move(argument));
      argument.clear();
    } else {
      argument.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 1 && arguments.size() < kMostArguments) arguments.push_back(std::move(argument));
  any_line_break = std::any_of(arguments.begin(), arguments.end(),
                               [](const std::string& a) { return a.find('\n') != std::string::npos; });
  CheckCli(arguments, cores);
  CheckWindowProgram(arguments);
  return 0;
}
