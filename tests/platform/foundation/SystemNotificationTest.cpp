// Notifications: across processes through the runtime folder, and token lifetimes during delivery.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/SystemNotification.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// Checks two notification centers, one that carries posts between processes through a folder and
// one that stays inside the process, along with the tokens that hold a registration. A test
// observes a name, keeps the token and posts; resetting the token ends the calls. Deliveries
// through the folder are awaited, either by this polling helper, which tests the condition before
// the deadline, or by a condition variable. Local posts are checked as soon as post returns.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(SystemNotification, PostFromAChildProcessWakesTheParentsObserver) {
  fndtest::TempFolder dir;
  const std::string folder = (dir / "notify").string();
  auto center = fnd::FileNotificationCenter::make(folder);
  ASSERT_TRUE(center->working());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The center created the folder itself, and only its owner may enter, read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::atomic<int> rig{0}, other{0};
  auto t1 = center->observe("k72.rig-changed", [&] { ++rig; });
  auto t2 = center->observe("k72.other", [&] { ++other; });

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips exit handlers and destructors, so it does not tear
  // down its copies of the parent's objects.
  if (child == 0) {
    // A fresh center in the child, as another app of the group would have.
    auto c = fnd::FileNotificationCenter::make(folder);
    c->post("k72.rig-changed");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Waiting for the child's post before sending another keeps the two deliveries apart: the count
  // goes to 1, then to 2.
  ASSERT_TRUE(waitFor([&] { return rig.load() == 1; }));
  center->post("k72.rig-changed");  // this process hears its own posts too
  ASSERT_TRUE(waitFor([&] { return rig.load() == 2; }));
  // Leaves time for a duplicate delivery to arrive and spoil the count.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rig, 2);
  EXPECT_EQ(other, 0);
}

TEST(SystemNotification, WorldWritableFolderIsRefused) {
  fndtest::TempFolder dir;
  const auto folder = dir / "open";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  // mkdir masks its mode with the umask, so the write bits for others have to be set separately.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  auto center = fnd::FileNotificationCenter::make(folder.string());
  EXPECT_FALSE(center->working());
  int heard = 0;
  auto t = center->observe("x", [&] { ++heard; });
  center->post("x");
  EXPECT_EQ(heard, 0);
}

TEST(SystemNotification, NamesBecomeSafeFileNames) {
  EXPECT_EQ(fnd::notificationFileName("k72.rig-changed_1"), "k72.rig-changed_1");
  // Slashes and a leading dot become underscores, while the second dot stays, so the result can no
  // longer climb out of a folder.
  EXPECT_EQ(fnd::notificationFileName("../x/y"), "_._x_y");
  EXPECT_EQ(fnd::notificationFileName(".hidden"), "_hidden");
  EXPECT_EQ(fnd::notificationFileName(""), "");
}

TEST(NotificationCenter, TokenDestroyedInsideItsCallbackStopsFurtherCalls) {
  auto center = std::make_shared<fnd::LocalNotificationCenter>();
  int calls = 0, later = 0;
  // Held by pointer so that the callback can destroy the token object itself and not merely empty
  // it.
  auto token = std::make_unique<fnd::ObserverToken>();
  *token = center->observe("n", [&] {
    ++calls;
    token.reset();  // destroys the token (and this callback's registration) mid-delivery
  });
  auto t2 = center->observe("n", [&] { ++later; });
  center->post("n");
  center->post("n");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(later, 2);
}

TEST(NotificationCenter, ObserverRemovedByAnEarlierCallbackIsSkipped) {
  auto center = std::make_shared<fnd::LocalNotificationCenter>();
  int second = 0;
  // Declared first so that the earlier observer can capture it; it is filled in before the post.
  fnd::ObserverToken t2;
  auto t1 = center->observe("n", [&] { t2.reset(); });
  t2 = center->observe("n", [&] { ++second; });
  center->post("n");
  EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, TokenDestroyedOnAnotherThreadWaitsForTheRunningCallback) {
  fndtest::TempFolder dir;
  auto center = fnd::FileNotificationCenter::make((dir / "notify").string());
  struct Target {
    std::atomic<int> value{0};
  };
  auto target = std::make_unique<Target>();
  std::mutex m;
  std::condition_variable cv;
  bool inCallback = false;
  auto token = std::make_unique<fnd::ObserverToken>(center->observe("slow", [&, t = target.get()] {
    {
      std::lock_guard lock(m);
      inCallback = true;
    }
    cv.notify_all();
    std::this_thread::sleep_for(50ms);
    t->value = 1;  // would be a use after free if the token did not wait
  }));
  center->post("slow");
  {
    std::unique_lock lock(m);
    // The predicate covers a callback that signalled before this wait began.
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return inCallback; }));
  }
  // The callback is still in its 50 ms sleep, so reset has to block until it returns; only then is
  // the value 1 and the target free to go.
  token.reset();
  EXPECT_EQ(target->value, 1);
  target.reset();
}

TEST(NotificationCenter, TokenOutlivingItsCenterIsHarmless) {
  fnd::ObserverToken token;
  {
    auto center = std::make_shared<fnd::LocalNotificationCenter>();
    token = center->observe("n", [] {});
  }
  token.reset();
  SUCCEED();
}

}  // namespace
