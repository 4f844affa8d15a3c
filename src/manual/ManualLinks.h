// Following a link in the field manual: an in-book address scrolls to its entry and clears the search;
// a web or mail address goes to the desktop's opener; anything else is refused.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Executor.h"
#include "src/manual/ManualSearch.h"

namespace k72 {

// Hands an outside address to whatever opens it.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Opens `url`; false when it could not be handed on.
  virtual bool open(const std::string& url) = 0;
};

// The desktop's opener, xdg-open, started with the address as its one argument (never through a
// shell) and left to run on its own.
class DesktopOpener final : public LinkOpener {
 public:
  bool open(const std::string& url) override;
};

class ManualLinks {
 public:
  enum class Answer { handled, systemAction };

  // `scrollTo` brings the view bearing an id to the top of the column; it is called on a later turn of
  // `main`, so it must stay safe to call after this object is gone. The opener must outlive this.
  ManualLinks(fnd::Executor& main, std::function<void(const std::string& id)> scrollTo, LinkOpener& opener)
      : main_(main), scrollTo_(std::move(scrollTo)), opener_(opener) {}

  // An in-book address ("vantormanual://<id>", the scheme compared exactly) clears the search, asks for
  // the scroll to <id> on a later turn of the main queue, and is handled, whether or not the id is on
  // the page. Any other address is the system's: only http, https and mailto addresses are handed to
  // the opener; others (files, programs' own schemes) open nothing.
  Answer openLink(std::string_view url, ManualSearch& search);

  // The scheme of an address ("" when it has none) and its host ("" when it has none).
  static std::string scheme(std::string_view url);
  static std::string host(std::string_view url);
  // Whether an outside address may be handed to the desktop: http, https or mailto, and no blank or
  // control character in it.
  static bool isOpenable(std::string_view url);

 private:
  fnd::Executor& main_;
  std::function<void(const std::string&)> scrollTo_;
  LinkOpener& opener_;
};

}  // namespace k72
