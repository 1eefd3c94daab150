#pragma once

#include <ole2.h>

namespace quorlin {

// OLE on the window thread for the program's whole run: drag and drop
// needs it before any window registers as a drop target.
class OleSession {
 public:
  OleSession() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleSession() {
    if (ok_) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace quorlin
