// Notification centers: observer registry, in-process delivery and the inotify-backed system center.
#include "platform/foundation/SystemNotification.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Queues.h"

namespace fnd {

// ---- ObserverToken

ObserverToken::ObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id)
    : center_(std::move(center)), id_(id) {}

ObserverToken::ObserverToken(ObserverToken&& other) noexcept : center_(std::move(other.center_)), id_(other.id_) {
  other.id_ = 0;
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    reset();
    center_ = std::move(other.center_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

ObserverToken::~ObserverToken() { reset(); }

void ObserverToken::reset() {
  if (id_ != 0) {
    if (auto c = center_.lock()) c->unregister(id_);
  }
  id_ = 0;
  center_.reset();
}

// ---- NotificationCenter

ObserverToken NotificationCenter::observe(std::string_view name, std::function<void()> callback) {
  willObserve();
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextId_++;
  observers_[id] = std::make_shared<Observer>(Observer{key(name), std::move(callback)});
  return ObserverToken(weak_from_this(), id);
}

void NotificationCenter::unregister(std::uint64_t id) {
  std::shared_ptr<Observer> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(id);
    if (it == observers_.end()) return;
    removed = std::move(it->second);
    observers_.erase(it);
  }
  // Wait for a delivery in progress on another thread; from inside a callback this lock is
  // recursive and returns at once.
  std::lock_guard wait(delivery_);
}

void NotificationCenter::deliver(std::string_view name) {
  const std::string wanted = key(name);
  std::lock_guard delivering(delivery_);
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, obs] : observers_)
      if (obs->name == wanted) targets.emplace_back(id, obs);
  }
  for (const auto& [id, obs] : targets) {
    {
      // Skip observers removed by an earlier callback of this delivery.
      std::lock_guard lock(mutex_);
      if (!observers_.count(id)) continue;
    }
    if (obs->callback) obs->callback();
  }
}

// ---- FileNotificationCenter

std::string notificationFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    out += keep ? c : '_';
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out.substr(0, 200);
}

std::string FileNotificationCenter::key(std::string_view name) const { return notificationFileName(name); }

FileNotificationCenter::FileNotificationCenter(std::string folder) : folder_(std::move(folder)) {}

std::shared_ptr<FileNotificationCenter> FileNotificationCenter::make(std::string folder) {
  std::shared_ptr<FileNotificationCenter> c(new FileNotificationCenter(std::move(folder)));
  c->folderOk_ = makePrivateFolder(c->folder_);
  return c;
}

void FileNotificationCenter::willObserve() {
  std::lock_guard lock(startMutex_);
  if (started_ || !folderOk_) return;
  started_ = true;
  inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd_ < 0) return;
  if (::inotify_add_watch(inotifyFd_, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(inotifyFd_);
    inotifyFd_ = -1;
    return;
  }
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) {
    ::close(inotifyFd_);
    inotifyFd_ = -1;
    return;
  }
  thread_ = std::thread([this] { watch(); });
}

FileNotificationCenter::~FileNotificationCenter() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // the last reference went away inside a callback
    } else {
      thread_.join();
    }
  }
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

void FileNotificationCenter::post(std::string_view name) {
  const std::string file = notificationFileName(name);
  if (file.empty() || !folderOk_) return;
  // A fresh file renamed over the old one: watchers see IN_MOVED_TO with the name.
  writeFileAtomically(std::filesystem::path(folder_) / file, std::string_view("1\n"));
}

void FileNotificationCenter::watch() {
  setCurrentThreadName("k72.notify");
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
    if (n <= 0) continue;
    std::vector<std::string> names;
    for (ssize_t off = 0; off < n;) {
      auto* ev = reinterpret_cast<inotify_event*>(buffer + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->len == 0) continue;
      std::string name(ev->name);
      if (name.empty() || name[0] == '.') continue;  // temporaries of a post in progress
      names.push_back(std::move(name));
    }
    for (const auto& name : names) deliver(name);
  }
}

// Never destroyed (a reference is kept for the life of the process): its watcher thread delivers until the
// process ends, and observers made by other threads may still post or unregister while exit handlers run.
std::shared_ptr<NotificationCenter> systemNotifications() {
  static const std::shared_ptr<NotificationCenter>& center = *new std::shared_ptr<NotificationCenter>(
      FileNotificationCenter::make((Paths::current().runtime / "notify").string()));
  return center;
}

}  // namespace fnd
