#include "frontends/qt/link_opener.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace quorlin {

namespace {

// Every link goes through xdg-open (Qt's desktop services). The links are
// already fully encoded, so they are taken byte for byte rather than parsed
// as user input, which could re-encode them.
void OpenWithDesktop(const std::string& link) {
  // On Windows the shell call was given a window titled "Microsoft Internet
  // Explorer", when one was open, as the parent of anything it showed. No
  // such window exists on this platform and xdg-open takes no parent
  // window, so there is nothing to look for.
  QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode));
}

LinkOpener& CurrentOpener() {
  static LinkOpener opener = OpenWithDesktop;
  return opener;
}

}  // namespace

void OpenLink(const std::string& link) { CurrentOpener()(link); }

LinkOpener SetLinkOpener(LinkOpener opener) {
  LinkOpener previous = std::move(CurrentOpener());
  CurrentOpener() = opener ? std::move(opener) : LinkOpener(OpenWithDesktop);
  return previous;
}

}  // namespace quorlin
