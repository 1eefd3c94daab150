#include "frontends/win32/export_worker.h"

#include <utility>

namespace quorlin {

ExportWorker::~ExportWorker() {
  if (thread_.joinable()) thread_.join();
}

bool ExportWorker::Start(ExportInputs inputs, ExportKind kind, std::string path) {
  if (thread_.joinable()) return false;
  thread_ = std::thread([this, inputs = std::move(inputs), kind, path = std::move(path)] {
    // RunFullSizeExport turns every failure, running out of memory too,
    // into its notice.
    notice_ = RunFullSizeExport(inputs, kind, path);
    PostMessageW(window_, done_message_, 0, 0);
  });
  return true;
}

ExportNotice ExportWorker::Finish() {
  if (thread_.joinable()) thread_.join();
  return std::move(notice_);
}

}  // namespace quorlin
