#include "frontends/qt/link_opener.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Puts a recording opener in place for one test and the desktop's back
// after it.
class LinksTest : public ::testing::Test {
 protected:
  LinksTest() {
    SetLinkOpener([this](const std::string& link) { opened_.push_back(link); });
  }
  ~LinksTest() override { SetLinkOpener({}); }

  std::vector<std::string> opened_;
};

std::string LinkOf(std::string_view button) {
  for (const LinkButton& row : kLinkButtons)
    if (row.button == button) return std::string(row.link);
  return "no such button";
}

TEST_F(LinksTest, EachButtonOpensItsExactLink) {
  const std::string chat = "tencent://message/?uin=2853217096&Site=&menu=yes";
  const std::string download = "https://pan.baidu.com/s/1qUoRlInLaTeStReLeAsE";
  for (const char* button : {"按钮8", "按钮9", "按钮10", "按钮11"}) OpenLink(LinkOf(button));
  // 按钮10 ("我需要下载最新版本") opens the chat, not the download page.
  EXPECT_THAT(opened_, ElementsAre(chat, chat, chat, download));
}

TEST(Links, HaveTheFormsTheirHandlersExpect) {
  EXPECT_THAT(kChatLink, MatchesRegex("tencent://message/\\?uin=[1-9][0-9]{4,11}&Site=&menu=yes"));
  EXPECT_THAT(kDownloadLink, MatchesRegex("https://[a-z0-9.-]+/s/[A-Za-z0-9_-]+"));
  std::vector<std::string_view> captions;
  for (const LinkButton& row : kLinkButtons) captions.push_back(row.caption);
  EXPECT_THAT(captions, ElementsAre("老师QQ", "我需要帮助", "我需要下载最新版本", "淘宝查词软件下载"));
}

// Stands in for the desktop's handlers: Qt's desktop services ask a
// handler registered for a scheme before they start xdg-open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QByteArray> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url.toEncoded()); }
};

// The desktop must get the link byte for byte: no re-encoding of "&", "="
// or the empty "Site" value on the way through QUrl.
TEST(Links, TheDesktopOpenerHandsOverTheLinkUnchanged) {
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("tencent", &recorder, "Open");
  QDesktopServices::setUrlHandler("https", &recorder, "Open");
  SetLinkOpener({});
  OpenLink(kChatLink);
  OpenLink(kDownloadLink);
  QDesktopServices::unsetUrlHandler("tencent");
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_THAT(recorder.urls, ElementsAre(QByteArray(kChatLink), QByteArray(kDownloadLink)));
}

}  // namespace
}  // namespace quorlin

#include "links_test.moc"
