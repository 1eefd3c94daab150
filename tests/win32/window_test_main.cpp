// The window tests' entry: OLE and the common controls on this thread, as
// the program has them, then every test.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "frontends/win32/ole_session.h"

int main(int argc, char** argv) {
  const quorlin::OleSession ole;
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
