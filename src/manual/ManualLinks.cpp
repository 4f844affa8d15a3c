// The manual's link handler and the desktop opener behind it.
#include "src/manual/ManualLinks.h"

#include <glib.h>

#include <algorithm>

#include "platform/foundation/Text.h"
#include "src/manual/VantorManualMarkup.h"

namespace k72 {

std::string ManualLinks::scheme(std::string_view url) {
  // scheme = letter *( letter / digit / "+" / "-" / "." ), then ":"
  const std::size_t colon = url.find(':');
  // A colon at index 0 is refused here too, so s holds at least one character when s[0] is read
  // below.
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view s = url.substr(0, colon);
  // The cast matters: a negative char passed to the cctype functions is undefined behaviour.
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return {};
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  return std::string(s);
}

std::string ManualLinks::host(std::string_view url) {
  const std::string s = scheme(url);
  if (s.empty()) return {};
  // scheme() returns the text before the first colon unchanged, so its size plus one skips exactly
  // past that colon.
  std::string_view rest = url.substr(s.size() + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos)
    authority = authority.substr(0, colon);
  return std::string(authority);
}

bool ManualLinks::isOpenable(std::string_view url) {
  const std::string s = fnd::asciiLowercased(scheme(url));
  if (s != "http" && s != "https" && s != "mailto") return false;
  // Bytes from 0x80 up pass, so unescaped UTF-8 text in an address is accepted.
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

ManualLinks::Answer ManualLinks::openLink(std::string_view url, ManualSearch& search) {
  // An in-book address with an empty host leaves id empty and takes the outside branch below.
  const std::string id = scheme(url) == VantorManualMarkup::linkScheme ? host(url) : std::string();
  if (id.empty()) {
    if (isOpenable(url)) opener_.open(std::string(url));
    return Answer::systemAction;
  }
  // A narrowed column lacks the entries that do not match, so the search is cleared before the
  // scroll is posted. The task captures copies and not this, since it may run after this object is
  // gone.
  search.clear();
  main_.post([scrollTo = scrollTo_, id] {
    if (scrollTo) scrollTo(id);
  });
  return Answer::handled;
}

bool DesktopOpener::open(const std::string& url) {
  if (!ManualLinks::isOpenable(url)) return false;
  // An argument vector and no shell: the address cannot become a command or an option. Without
  // G_SPAWN_DO_NOT_REAP_CHILD GLib lets the opener run detached, so no child is left to reap.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
  GError* error = nullptr;
  // TRUE means only that the process started; its exit status is never seen here.
  const gboolean started = g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return started != FALSE;
}

}  // namespace k72
