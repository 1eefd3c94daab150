#include "frontends/win32/export_worker.h"

#include <system_error>
#include <utility>

namespace quorlin {

ExportWorker::~ExportWorker() {
  if (thread_.joinable()) thread_.join();
}

bool ExportWorker::Start(std::function<ExportNotice()> work) {
  if (thread_.joinable()) return false;
  work_ = std::move(work);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process or memory limit): the export runs
    // here, the window still for its length, and its box follows as usual.
    Run();
  }
  EnableWindow(window_, FALSE);
  POINT pointer{};
  GetCursorPos(&pointer);
  SetCursorPos(pointer.x, pointer.y);  // asks for WM_SETCURSOR at once
  return true;
}

void ExportWorker::Run() {
  // RunFullSizeExport turns every failure, running out of memory too, into
  // its notice.
  notice_ = work_();
  work_ = nullptr;
  PostMessageW(window_, done_message_, 0, 0);
}

ExportNotice ExportWorker::Finish() {
  if (thread_.joinable()) thread_.join();
  EnableWindow(window_, TRUE);
  SetForegroundWindow(window_);
  return std::move(notice_);
}

bool ExportWorker::OnSetCursor() const {
  if (!busy()) return false;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

}  // namespace quorlin
