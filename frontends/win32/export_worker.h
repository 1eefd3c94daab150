#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <thread>

#include "core/form/full_size_export.h"

namespace quorlin {

// Runs one full-size export on a thread of its own, so the window's thread
// keeps its message loop (and the window keeps repainting) meanwhile. When
// the work is done, `done_message` is posted to `window`, whose handler
// calls Finish for the box to show. Destroying the worker waits for a
// running export: the export only reads its own copies and writes its file.
class ExportWorker {
 public:
  ExportWorker(HWND window, UINT done_message) : window_(window), done_message_(done_message) {}
  ~ExportWorker();
  ExportWorker(const ExportWorker&) = delete;
  ExportWorker& operator=(const ExportWorker&) = delete;

  // False while an export runs (a second one is refused until it is done).
  bool Start(ExportInputs inputs, ExportKind kind, std::string path);
  bool busy() const { return thread_.joinable(); }
  // After the done message: the export's notice; the worker is free again.
  ExportNotice Finish();

 private:
  void Run();

  HWND window_;
  UINT done_message_;
  std::thread thread_;
  // What the running export reads, its own copies.
  std::optional<ExportInputs> inputs_;
  ExportKind kind_ = ExportKind::kComposite;
  std::string path_;
  ExportNotice notice_;
};

}  // namespace quorlin
