/*
 * Turns the settings' subjects and -o into one planned job per subject, each with its output path,
 * its picture format and an optional mask path. The -o text is first classed as beside, pattern,
 * folder or single file; a class that cannot work sets usage_error and returns a plan with no
 * jobs. Every input and each output made so far is then keyed by its resolved identity, so that an
 * output meeting an earlier path records a conflict on its job instead of stopping the plan.
 */
#include "frontends/cli/output_plan.h"

#include <cctype>
#include <map>

#include "core/files/utf8_path.h"

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;

enum class OutputKind { kBeside, kPattern, kFolder, kFile };

// Each search restarts after the inserted text, so a replacement holding the searched text is not
// replaced again. With name "a", "out/%n-%n.png" becomes "out/a-a.png".
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

bool EndsWithSeparator(const std::string& name) {
  // A trailing '/' counts on every platform, and the native separator as well where it differs.
  return !name.empty() && (name.back() == '/' || name.back() == fs::path::preferred_separator);
}

// The same file whatever the spelling: absolute, with symbolic links of the
// parts that exist resolved.
fs::path Identity(const fs::path& path) {
  std::error_code error;
  // When resolving fails, the lexically normalised absolute path stands in, so two spellings still
  // meet when they differ only by "." or "..".
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path).lexically_normal() : resolved;
}

// Whether the name ends in the extension of a picture format, written or
// only read, in any case.
bool HasPictureExtension(const std::string& name) {
  std::string extension = Utf8FromPath(PathFromUtf8(name).extension());
  // ASCII letters are lower-cased byte by byte, so ".PNG" and ".Png" both match.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".ico", ".cur", ".pcx", ".tif", ".tiff", ".webp"})
    if (extension == known) return true;
  return false;
}

}  // namespace

OutputPlan PlanOutputs(const Settings& settings) {
  OutputPlan plan;
  // The suffix is chosen once for every job: cutout before main picture before composite.
  const std::string suffix = settings.cutout ? "-cutout.png" : settings.main_picture ? "-main.jpg" : "-composite.png";

  OutputKind kind = OutputKind::kBeside;
  if (settings.output) {
    const std::string& o = *settings.output;
    std::error_code error;
    // A %n anywhere makes a pattern, whatever the rest of the name looks like.
    if (o.find("%n") != std::string::npos) {
      kind = OutputKind::kPattern;
    } else if (EndsWithSeparator(o) || fs::is_directory(PathFromUtf8(o), error) || settings.subjects.size() > 1) {
      kind = OutputKind::kFolder;
      // An existing non-folder cannot hold several outputs, and the plan stops before any job is
      // made.
      if (fs::exists(PathFromUtf8(o), error) && !fs::is_directory(PathFromUtf8(o), error)) {
        plan.usage_error = "-o " + o + " is a file, but several subjects need a folder";
        return plan;
      }
      // A new name with a picture's extension was meant as one file, not
      // as a folder named like a picture.
      if (!EndsWithSeparator(o) && !fs::exists(PathFromUtf8(o), error) && HasPictureExtension(o)) {
        // Only a name that does not exist and has no trailing separator gets here, which means
        // several subjects were given. With two subjects and "-o out.png", the message suggests
        // "out/" or "out/%n.png".
        plan.usage_error = "-o " + o + " names one file, but " + std::to_string(settings.subjects.size()) +
                           " subjects were given: name a folder (out/) or a pattern with %n (out/%n" +
                           Utf8FromPath(PathFromUtf8(o).extension()) + ")";
        return plan;
      }
    } else {
      kind = OutputKind::kFile;
    }
    if (kind == OutputKind::kPattern || kind == OutputKind::kFile) {
      // Only the file name is checked, so a pattern must itself end in an extension the encoder
      // knows, before %n is replaced.
      const auto format = PictureFormatFromName(Utf8FromPath(PathFromUtf8(o).filename()));
      if (!format) {
        plan.usage_error = "-o " + o + ": the name must end in .png, .jpg, .jpeg or .bmp";
        return plan;
      }
    }
  }

  // Every input, and every output so far, by identity: a result never lands
  // on a picture of this run.
  std::map<fs::path, std::string> taken;
  // The scene is written first and each subject only when new, so a subject given twice keeps its
  // first description.
  if (!settings.scene.empty()) taken[Identity(PathFromUtf8(settings.scene))] = "the scene " + settings.scene;
  for (const std::string& subject : settings.subjects) taken.emplace(Identity(PathFromUtf8(subject)), "the subject " + subject);

  for (const std::string& subject : settings.subjects) {
    PlannedJob job;
    job.subject = subject;
    const fs::path subject_path = PathFromUtf8(subject);
    const std::string name = Utf8FromPath(subject_path.stem());
    switch (kind) {
      case OutputKind::kBeside: job.output = subject_path.parent_path() / PathFromUtf8(name + suffix); break;
      case OutputKind::kFolder: job.output = PathFromUtf8(*settings.output) / PathFromUtf8(name + suffix); break;
      case OutputKind::kPattern: job.output = PathFromUtf8(Replace(*settings.output, "%n", name)); break;
      case OutputKind::kFile: job.output = PathFromUtf8(*settings.output); break;
    }
    // A name with no known format falls back to PNG, which is what the beside and folder suffixes
    // other than "-main.jpg" name anyway.
    job.format = PictureFormatFromName(Utf8FromPath(job.output.filename())).value_or(PictureFormat::kPng);
    if (settings.mask) job.mask = job.output.parent_path() / PathFromUtf8(name + "-mask.png");

    // Once a job has a conflict its mask is not looked at, so each job records only its first
    // clash. Two subjects both stemmed "a" in different folders, written into one -o folder, both
    // name "a-composite.png"; the second job gets the conflict.
    for (const auto& path : {std::optional<fs::path>(job.output), job.mask}) {
      if (!path || !job.conflict.empty()) continue;
      const auto [at, fresh] = taken.emplace(Identity(*path), "the output of " + subject);
      if (!fresh) job.conflict = Utf8FromPath(*path) + " would replace " + at->second;
    }
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

}  // namespace quorlin::cli
