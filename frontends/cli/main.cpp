// quorlin-cli: full-size key-colour compositing of many pictures at once.

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/image/picture_memory.h"
#include "frontends/cli/batch.h"
#include "frontends/cli/command_line.h"
#include "frontends/cli/console_session.h"
#include "frontends/cli/help_text.h"
#include "frontends/cli/listing_words.h"
#include "frontends/cli/option_table.h"

#ifdef _WIN32
#include "core/files/windows_text.h"
#else
#include <csignal>
#endif

namespace {

int Run(const std::vector<std::string>& arguments) {
  using namespace quorlin::cli;
  const ConsoleSession console;
  const unsigned cores = std::thread::hardware_concurrency();
  const ParsedCommandLine parsed = ParseCommandLine(arguments, cores == 0 ? 1 : static_cast<int>(cores));
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return kExitSuccess;
    case ParsedCommandLine::Action::kListPresets:
      std::fputs(PresetTable().c_str(), stdout);
      return kExitSuccess;
    case ParsedCommandLine::Action::kVersion:
      std::printf("%s %s\n", std::string(kProgramName).c_str(), std::string(ProgramVersion()).c_str());
      return kExitSuccess;
    case ParsedCommandLine::Action::kUsageError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", std::string(kProgramName).c_str(),
                   parsed.error.c_str(), std::string(kProgramName).c_str());
      return kExitUsage;
    case ParsedCommandLine::Action::kRun:
      break;
  }
  if (parsed.settings.check_only) return RunCheckOnly(parsed.settings);
  quorlin::KeepPictureMemoryForBatches();
  return RunBatch(parsed.settings);
}

}  // namespace

#ifdef _WIN32
// Windows hands a plain main() its arguments in the ANSI code page, which
// cannot spell most file names (a Chinese name on a Western system turns
// into question marks); wmain() gets them as the UTF-16 the system keeps,
// and everything after this reads them as UTF-8, as on Linux. The
// tolerance text thus reaches the core as UTF-8 too, which converts it to
// GBK exactly as the Linux program does.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(quorlin::Utf8FromWide(argv[i]));
  return Run(arguments);
}
#else
int main(int argc, char** argv) {
  // A write past the file size limit (ulimit -f) would end the process with
  // SIGXFSZ, taking the whole batch and its summary with it. Ignored, the
  // write fails with EFBIG instead: that picture alone fails, saying why,
  // its temporary file goes, and the other pictures are still written.
  std::signal(SIGXFSZ, SIG_IGN);
  return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
