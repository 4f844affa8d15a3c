// The manual mark: bounds, the found flag and the delayed open on request.
#include "src/ui/manual/VantorManualMark.h"

#include "platform/foundation/Queues.h"

namespace k72 {

using namespace ui;

// Wraps a view so that it reports its bounds, records that the manual has been opened, and answers
// requests to open it. A request travels from the center through listen to the queue, and from
// there to the action. The subscription runs from appear to disappear; found is only ever raised
// here.
std::shared_ptr<fnd::NotificationCenter> VantorManualMark::processCenter() {
  static const std::shared_ptr<fnd::NotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  return center;
}

fnd::ObserverToken VantorManualMark::listen(fnd::NotificationCenter& center, fnd::Executor& main, Action open) {
  // The queue is held by reference, so it must outlive the token. The action is copied, and an
  // empty one is tolerated.
  return center.observe(openManualName, [&main, open] {
    main.postAfter(openDelay, [open] {
      if (open) open();
    });
  });
}

namespace {
struct Listening {
  fnd::ObserverToken token;
};
}  // namespace

View VantorManualMark::body(Scope& scope, View content) const {
  // Kept in state so that the appear and disappear closures share one holder, even when body has
  // run again between them.
  const State<std::shared_ptr<Listening>> listening =
      scope.state<std::shared_ptr<Listening>>("listening", std::make_shared<Listening>());
  std::shared_ptr<Listening> holder = listening.get();
  std::shared_ptr<fnd::NotificationCenter> from = center ? center : processCenter();
  fnd::Executor* queue = main ? main : &fnd::mainQueue();
  const Action action = open;
  const Binding<bool> flag = found;
  return content.anchorPreference<Where>([](const Rect& bounds) { return Where::Value(bounds); })
      .onChange<bool>(opened,
                      [flag](const bool& now) {
                        if (now) flag.set(true);
                      })
      .onAppear([holder, from, queue, action] { holder->token = listen(*from, *queue, action); })
      .onDisappear([holder] { holder->token.reset(); });
}

}  // namespace k72
