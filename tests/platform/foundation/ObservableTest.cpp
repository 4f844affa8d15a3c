// Observable objects: announcements before the change, change handlers, subscription lifetimes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Observable.h"

namespace {

struct Model : fnd::ObservableObject {
  fnd::Published<int> count{*this, 1};
  fnd::Published<std::optional<std::string>> label{*this, std::nullopt};
};

TEST(Observable, AnnouncesBeforeTheValueChangesThenRunsTheHandlerWithTheOldValue) {
  Model m;
  std::vector<std::string> events;
  fnd::Subscription sub = m.observeWillChange([&] { events.push_back("will " + std::to_string(m.count.get())); });
  m.count.onDidSet(
      [&](const int& old) { events.push_back("did " + std::to_string(old) + "->" + std::to_string(*m.count)); });

  m.count = 2;
  m.count = 2;  // the same value still announces: observers redraw
  m.label = "HI";
  EXPECT_EQ(events, (std::vector<std::string>{"will 1", "did 1->2", "will 2", "did 2->2", "will 2"}));
  EXPECT_EQ(m.label->value(), "HI");
}

TEST(Observable, SubscriptionsEndWithTheirTokenEvenInsideAnAnnouncement) {
  Model m;
  int first = 0, second = 0, late = 0;
  fnd::Subscription a, b, c;
  a = m.observeWillChange([&] {
    ++first;
    b.reset();  // the next observer of this very announcement is not called
    c = m.observeWillChange([&] { ++late; });
  });
  b = m.observeWillChange([&] { ++second; });
  m.count = 5;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(late, 0);  // joined during the announcement: hears the next one

  a.reset();
  m.count = 6;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(late, 1);

  fnd::Subscription moved = std::move(c);
  m.count = 7;
  EXPECT_EQ(late, 2);
  {
    fnd::Subscription self;
    self = m.observeWillChange([&] { self.reset(); });  // ends itself from inside
    m.count = 8;
    m.count = 9;
  }
  EXPECT_EQ(late, 4);
}

TEST(Observable, SubscriptionMayOutliveTheObject) {
  fnd::Subscription sub;
  {
    Model m;
    sub = m.observeWillChange([] {});
  }
  sub.reset();  // no object left to unregister from: nothing happens
  SUCCEED();
}

}  // namespace
