// System-wide notifications: a name posted in one process wakes the observers of that name in every
// process of the user. Observers are registered through tokens that unregister when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace fnd {

class NotificationCenter;

// Keeps one observer registered; destroying or resetting it unregisters. When it is destroyed on
// another thread while its callback runs, the destructor waits for the callback to return; when it
// is destroyed from inside its own callback, the callback is simply not called again.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id);
  ObserverToken(ObserverToken&& other) noexcept;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken();
  void reset();

 private:
  std::weak_ptr<NotificationCenter> center_;
  std::uint64_t id_ = 0;
};

// A center is always owned by a std::shared_ptr (tokens refer to it weakly).
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
 public:
  virtual ~NotificationCenter() = default;
  // Posts `name` to every observer of it (in every process, for the system-wide center).
  virtual void post(std::string_view name) = 0;
  // Calls `callback` (on the center's delivery thread) each time `name` is posted. Callbacks that
  // refer to an object should hold it weakly: the token, not the callback, decides its lifetime.
  [[nodiscard]] ObserverToken observe(std::string_view name, std::function<void()> callback);
  // Delivers `name` to this center's observers now, on the calling thread.
  void deliver(std::string_view name);

 protected:
  // The form under which names are compared (the system-wide center compares file names).
  virtual std::string key(std::string_view name) const { return std::string(name); }
  // Called before each new observer is registered.
  virtual void willObserve() {}

 private:
  friend class ObserverToken;
  struct Observer {
    std::string name;
    std::function<void()> callback;
  };
  void unregister(std::uint64_t id);

  std::mutex mutex_;               // guards observers_ and nextId_
  std::recursive_mutex delivery_;  // held while callbacks run
  std::map<std::uint64_t, std::shared_ptr<Observer>> observers_;
  std::uint64_t nextId_ = 1;
};

// A center local to this process that delivers at once on the posting thread, for tests.
class LocalNotificationCenter final : public NotificationCenter {
 public:
  void post(std::string_view name) override { deliver(name); }
};

// The system-wide center: each name is a file in a private (0700) runtime folder; posting rewrites
// it, and a watcher thread (inotify) delivers to this process's observers. The thread starts with
// the first observer (a process that only posts has none) and is joined when the center is destroyed.
class FileNotificationCenter final : public NotificationCenter {
 public:
  // `folder` is created 0700 when missing; a folder that other users can write is refused (then
  // posts go nowhere and nothing is delivered).
  static std::shared_ptr<FileNotificationCenter> make(std::string folder);
  ~FileNotificationCenter() override;
  void post(std::string_view name) override;
  // False when the folder could not be made private (then nothing is posted or delivered).
  bool working() const { return folderOk_; }

 protected:
  std::string key(std::string_view name) const override;
  void willObserve() override;

 private:
  explicit FileNotificationCenter(std::string folder);
  void watch();

  std::string folder_;
  bool folderOk_ = false;
  std::mutex startMutex_;
  bool started_ = false;
  int inotifyFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

// The system-wide center of this process (in "<runtime>/notify"), made on first use and never destroyed.
std::shared_ptr<NotificationCenter> systemNotifications();

// Turns a notification name into a file name: letters, digits, '.', '-' and '_' are kept, every other
// byte becomes '_', and a leading '.' becomes '_'. Empty stays empty.
std::string notificationFileName(std::string_view name);

}  // namespace fnd
