// The authors' header brings what a screen is written with and none of the runtime's machinery.
#include "platform/ui/UI.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

template <class T>
concept Complete = requires {
  sizeof(T);
};

struct Screen {
  std::string title;
  Binding<bool> shown;
  View body() const {
    return VStack({Text(title).font(Font::monospaced(10)), Spacer(), Button([] {}, Symbol("chevron.right"))})
        .sheet(shown, {}, [] { return Text("SHEET"); });
  }
};

TEST(Umbrella, ScreensAreWrittenWithoutTheRuntimeThePaintersOrTheWindows) {
  static_assert(!Complete<Runtime>);
  static_assert(!Complete<Painter>);
  View v = Screen{"AMP", Binding<bool>::constant(false)};
  EXPECT_NE(v.node(), nullptr);
}

}  // namespace
}  // namespace ui
