#pragma once

#include <windows.h>

#include <functional>
#include <thread>

#include "core/form/full_size_export.h"

namespace quorlin {

// Runs one full-size export on a thread of its own, so the window's thread
// keeps its message loop (and the window keeps repainting) meanwhile; the
// window takes no input until the export is done, and the pointer over it
// shows that it is busy. When the work is done, `done_message` is posted
// to `window`, whose handler calls Finish for the box to show. Destroying
// the worker waits for a running export: the work holds its own copies of
// what it reads and only writes its file.
class ExportWorker {
 public:
  ExportWorker(HWND window, UINT done_message) : window_(window), done_message_(done_message) {}
  ~ExportWorker();
  ExportWorker(const ExportWorker&) = delete;
  ExportWorker& operator=(const ExportWorker&) = delete;

  // False while an export runs (a second one is refused until it is done).
  // `work` is one of the core's RunFullSizeExport calls, bound to copies of
  // its arguments.
  bool Start(std::function<ExportNotice()> work);
  bool busy() const { return thread_.joinable(); }
  // After the done message: the export's notice; the worker is free again
  // and the window takes input, in front.
  ExportNotice Finish();
  // The window's WM_SETCURSOR: true when it showed the busy pointer.
  bool OnSetCursor() const;

 private:
  void Run();

  HWND window_;
  UINT done_message_;
  std::thread thread_;
  // The running export, with its own copies of what it reads.
  std::function<ExportNotice()> work_;
  ExportNotice notice_;
};

}  // namespace quorlin
