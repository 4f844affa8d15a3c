// Following links in the manual: in-book addresses scroll and clear the search; outside addresses go to
// the opener only when they are web or mail addresses.
#include "src/manual/ManualLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Queues.h"

namespace k72 {
namespace {

struct RecordingOpener final : LinkOpener {
  std::vector<std::string> opened;
  bool open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

struct LinksFixture : ::testing::Test {
  VantorManualBook book = [] {
    VantorManualBook b;
    b.groups = {{"I", "Amp", {{"reverb", "Reverb", {"wet"}, std::nullopt, "1.1"}}}};
    return b;
  }();
  ManualSearch search{book};
  fnd::ManualExecutor main;
  RecordingOpener opener;
  std::vector<std::string> scrolled;
  ManualLinks links{main, [this](const std::string& id) { scrolled.push_back(id); }, opener};
};

TEST_F(LinksFixture, InBookLinkClearsTheSearchThenScrollsOnALaterTurn) {
  for (const std::string id : {"reverb", "no-such-entry"}) {
    scrolled.clear();
    search.setQuery("wet");
    EXPECT_EQ(links.openLink("vantormanual://" + id, search), ManualLinks::Answer::handled);
    EXPECT_EQ(search.query(), "");
    EXPECT_TRUE(scrolled.empty());  // not yet: the scroll waits for the main queue
    main.runReady();
    EXPECT_EQ(scrolled, std::vector<std::string>{id});
  }
  EXPECT_EQ(ManualLinks::host("vantormanual://reverb/path?q#f"), "reverb");
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(LinksFixture, OtherAddressesAreTheSystemsAndKeepTheSearch) {
  struct Case {
    std::string url;
    bool handedToOpener;
  };
  const std::vector<Case> cases = {
      {"https://example.org/k72", true},
      {"http://example.org", true},
      {"mailto:someone@example.org", true},
      {"HTTPS://example.org", true},
      {"VantorManual://reverb", false},  // the scheme is compared exactly
      {"vantormanual:reverb", false},    // no host
      {"vantormanual://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-h", false},
      {"reverb", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--help", false},
  };
  for (const auto& c : cases) {
    opener.opened.clear();
    search.setQuery("wet");
    EXPECT_EQ(links.openLink(c.url, search), ManualLinks::Answer::systemAction) << c.url;
    EXPECT_EQ(search.query(), "wet") << c.url;
    EXPECT_EQ(opener.opened, c.handedToOpener ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
  main.runReady();
  EXPECT_TRUE(scrolled.empty());
}

TEST(DesktopOpener, RefusesWhatItMayNotOpen) {
  // Only the refusals run here: a test must not start the desktop's browser.
  DesktopOpener opener;
  EXPECT_FALSE(opener.open("file:///etc/passwd"));
  EXPECT_FALSE(
      opener.open("https://example.org/$(touch x)"
                  " x"));
}

}  // namespace
}  // namespace k72
