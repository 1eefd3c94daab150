// Every quorlin-cli example that --help and the README show runs as shown,
// on the start pictures under the names the example uses, and ends with
// status 0: an example that fails teaches the wrong thing.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "frontends/cli/help_text.h"
#include "frontends/cli/option_table.h"
#include "tests/core/temp_folder.h"

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(const std::string& line) {
  const std::size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : line.substr(start);
}

// The commands among `lines`, those continued with a trailing backslash
// joined into one: each that starts with quorlin-cli (after an optional
// "$ " prompt) and is not a synopsis (which shows options in brackets).
std::vector<std::string> QuorlinCommands(const std::vector<std::string>& lines) {
  std::vector<std::string> commands;
  std::string command;
  for (const std::string& line : lines) {
    std::string part = Trimmed(line);
    const bool continued = !part.empty() && part.back() == '\\';
    if (continued) part.pop_back();
    command += (command.empty() ? "" : " ") + Trimmed(part);
    if (continued) continue;
    if (command.rfind("$ ", 0) == 0) command.erase(0, 2);
    if (command.rfind("quorlin-cli ", 0) == 0 && command.find(" [-") == std::string::npos) commands.push_back(command);
    command.clear();
  }
  return commands;
}

// --help's examples: the indented lines under "Examples:" up to the blank
// line, the meanings (indented further) left out.
std::vector<std::string> HelpExamples() {
  std::vector<std::string> lines;
  bool in_examples = false;
  std::string previous;
  for (const std::string& line : Lines(HelpText())) {
    if (line == "Examples:") {
      in_examples = true;
      continue;
    }
    if (!in_examples) continue;
    if (line.empty()) break;
    // A command line, or the continuation of one.
    if (line.rfind("  quorlin-cli ", 0) == 0 || (!previous.empty() && previous.back() == '\\')) lines.push_back(line);
    previous = line;
  }
  return QuorlinCommands(lines);
}

// A Markdown file's examples: the lines of its fenced code blocks and of its
// indented ones (four spaces after a blank line).
std::vector<std::string> MarkdownExamples(const std::string& path) {
  std::vector<std::string> code;
  bool fenced = false;
  bool indented = false;
  bool after_blank = true;
  for (const std::string& line : Lines(ReadText(path))) {
    if (Trimmed(line).rfind("```", 0) == 0) {
      fenced = !fenced;
      code.push_back("");
      continue;
    }
    if (fenced) {
      code.push_back(line);
      continue;
    }
    if (line.rfind("    ", 0) == 0 && (indented || after_blank)) {
      indented = true;
      code.push_back(line);
    } else if (!Trimmed(line).empty()) {
      indented = false;
      code.push_back("");
    }
    after_blank = Trimmed(line).empty();
  }
  return QuorlinCommands(code);
}

// The words of a command as a shell splits them: spaces, and quotes that
// keep them together.
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (const char c : command) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

const OptionSpec* OptionNamed(const std::string& word) {
  for (const OptionSpec& option : OptionTable()) {
    if (option.short_name != '\0' && word == std::string("-") + option.short_name) return &option;
    if (!option.long_name.empty() && (word == "--" + std::string(option.long_name) ||
                                      word.rfind("--" + std::string(option.long_name) + "=", 0) == 0))
      return &option;
  }
  return nullptr;
}

class Examples : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& source) {
    fs::create_directories(fs::path(folder_.File(name)).parent_path());
    fs::copy_file(source, folder_.File(name), fs::copy_options::overwrite_existing);
  }

  int Run(const std::string& arguments) {
    const std::string line =
        "cd '" + folder_.path().string() + "' && '" QUORLIN_CLI "' " + arguments + " >.stdout 2>.stderr";
    const int raw = std::system(line.c_str());
    output_ = ReadText(folder_.File(".stdout")) + ReadText(folder_.File(".stderr"));
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Runs `command` on the start pictures, named as it names its inputs: its
  // scene is the start scene, each subject the start subject (a pattern
  // with * stands for two of them). The pictures --check-only checks are
  // main pictures, made first by the same rules.
  void RunExample(const std::string& command) {
    const std::string subject = QUORLIN_SOURCE_DIR "/core/form/resources/start_subject.jpg";
    const std::string scene = QUORLIN_SOURCE_DIR "/core/form/resources/start_scene.jpg";
    const std::vector<std::string> words = Words(command);
    std::vector<std::string> inputs;
    std::string rules;  // the main picture's rules, for pictures to check
    bool check_only = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const OptionSpec* option = OptionNamed(words[i]);
      if (option == nullptr) {
        inputs.push_back(words[i]);
        continue;
      }
      const std::string spelling = words[i];
      std::string value;
      if (!option->argument.empty() && spelling.find('=') == std::string::npos && i + 1 < words.size())
        value = words[++i];
      if (option->id == OptionId::kScene) Put(value, scene);
      if (option->id == OptionId::kCheckOnly) check_only = true;
      if (option->id == OptionId::kPreset || option->id == OptionId::kCanvas || option->id == OptionId::kFill ||
          option->id == OptionId::kBackground || option->id == OptionId::kMaxSize)
        rules += " " + spelling + (value.empty() ? "" : " '" + value + "'");
    }
    for (const std::string& input : inputs) {
      std::vector<std::string> names{input};
      if (const std::size_t star = input.find('*'); star != std::string::npos)
        names = {input.substr(0, star) + "a" + input.substr(star + 1), input.substr(0, star) + "b" + input.substr(star + 1)};
      for (const std::string& name : names) {
        if (!check_only) {
          Put(name, subject);
        } else {
          fs::create_directories(fs::path(folder_.File(name)).parent_path());
          ASSERT_EQ(Run("-q" + rules + " -o '" + name + "' '" + subject + "'"), 0) << output_;
        }
      }
    }
    EXPECT_EQ(Run(command.substr(std::string("quorlin-cli ").size())), 0) << command << "\n" << output_;
  }

  testing::TempFolder folder_;
  std::string output_;
};

TEST_F(Examples, EveryExampleOfTheHelpRuns) {
  const std::vector<std::string> examples = HelpExamples();
  ASSERT_GE(examples.size(), 3u);
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    RunExample(example);
    for (const std::string& name : folder_.Names()) fs::remove_all(folder_.path() / name);
  }
}

TEST_F(Examples, EveryExampleOfTheReadmeRuns) {
  const std::vector<std::string> examples = MarkdownExamples(QUORLIN_SOURCE_DIR "/README.md");
  ASSERT_FALSE(examples.empty());
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    RunExample(example);
    for (const std::string& name : folder_.Names()) fs::remove_all(folder_.path() / name);
  }
}

}  // namespace
}  // namespace quorlin::cli
