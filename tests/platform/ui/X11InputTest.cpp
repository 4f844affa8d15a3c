// Keyboard, wheel and clipboard through a real X11 window on a private Xvfb server: typing into a field,
// scrolling a list with the wheel, and copying and pasting through the CLIPBOARD selection.
#include "platform/foundation/Clock.h"
#include "platform/ui/Focus.h"
#include "platform/ui/LazyStack.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/internal/InputElements.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

// Puts a text field above a long list in a real window and works them from a second X connection,
// the probe, which sends keys, clicks and wheel notches and acts as the other clipboard client.
// Injected events reach the window through the server, and the host handles them during idle
// calls, so tests inject first and then pump until the expected state appears. Typed text ends up
// in a shared string behind the field's binding, while the scroll position is read from the
// element tree. Setup waits for the first layer, because later lookups start from it.
class X11InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<k72test::XvfbServer>();
    // A skip here leaves out the test body but TearDown still runs, so it has to cope with a null
    // probe and no host.
    if (server_->name().empty()) GTEST_SKIP() << "Xvfb is not available";
    probe_ = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(probe_, nullptr);

    std::vector<int> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(i);
    // The binding's closures share ownership of the string through this copy and need no pointer
    // to the fixture.
    auto text = text_;
    Binding<std::string> bound([text] { return *text; },
                               [text](const std::string& v, const std::optional<Animation>&) { *text = v; });
    // The field takes the top 40 points and the list the other 260, filling the 300 of the window.
    // The tests' coordinates depend on this: y = 20 is in the field and y = 150 in the list.
    runtime_.setRoot(
        VStack({.spacing = 0},
               {TextField(bound).font(Font::monospaced(14)).frame(300, 40).id("field"),
                ScrollView(Axis::vertical, LazyVStack(LazyForEach(
                                               rows, [](int i) { return std::to_string(i); },
                                               [](int i) { return Text("Row " + std::to_string(i)).frame(300, 30); })))
                    .frame(300, 260)}));
    X11Window::Options o;
    o.size = {300, 300};
    o.display = server_->name();
    std::string error;
    host_ = WindowHost::open(runtime_, o, measurer_, &error);
    ASSERT_NE(host_, nullptr) << error;
    ASSERT_TRUE(pump([&] { return runtime_.layers().size() == 1; }));
  }
  void TearDown() override {
    // The host goes first, while the server it is connected to is still running.
    host_.reset();
    if (probe_) XCloseDisplay(probe_);
  }

  // Runs idle calls until `done` holds or five seconds pass.
  bool pump(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      // Makes sure the server has handled the probe's requests before the host looks for events.
      XSync(probe_, False);
      host_->idle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void click(int x, int y) {
    XTestFakeMotionEvent(probe_, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
  }
  void key(KeySym sym, std::vector<KeySym> held = {}) {
    // Held keys go down before the main key and come up after it, so the modifier covers the whole
    // stroke: g with Shift held types "G".
    for (KeySym h : held) XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, h), True, CurrentTime);
    // Fake events take key codes, so the symbol is first looked up in the server's keyboard map.
    KeyCode code = XKeysymToKeycode(probe_, sym);
    XTestFakeKeyEvent(probe_, code, True, CurrentTime);
    XTestFakeKeyEvent(probe_, code, False, CurrentTime);
    for (KeySym h : held) XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, h), False, CurrentTime);
    XSync(probe_, False);
  }
  ScrollElement* scrollView() {
    // Searches depth first and returns the first scroll element, or null if there is none. The
    // lambda calls itself, which is why it is stored in a std::function.
    std::function<ScrollElement*(Element*)> find = [&](Element* e) -> ScrollElement* {
      if (auto* s = dynamic_cast<ScrollElement*>(e)) return s;
      for (const auto& c : e->children()) {
        if (auto* s = find(c.get())) return s;
      }
      return nullptr;
    };
    return find(runtime_.layers().front());
  }

  // The text the probe client reads from the CLIPBOARD selection; none when nobody answers.
  std::optional<std::string> probeClipboard() {
    // A selection is delivered to a window, so the probe makes a small one for this, which is
    // never mapped.
    Window w = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(probe_, "CLIPBOARD", False), utf8 = XInternAtom(probe_, "UTF8_STRING", False);
    Atom into = XInternAtom(probe_, "PROBE", False);
    // Asks the selection's owner to write its text into the PROBE property of w and then to send a
    // SelectionNotify.
    XConvertSelection(probe_, clipboard, utf8, into, w, CurrentTime);
    XSync(probe_, False);
    std::optional<std::string> out;
    XEvent e;
    // When the host owns the selection, it can answer only during its idle calls, which run on
    // this same thread. Waiting without pumping would hang until the time limit.
    bool answered = pump([&] { return XCheckTypedWindowEvent(probe_, w, SelectionNotify, &e) == True; });
    // A property of None means that the owner refused the request.
    if (answered && e.xselection.property != None) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      // The length is counted in 32-bit units, so at most 4096 bytes are read. The True removes
      // the property once it has been read to the end.
      XGetWindowProperty(probe_, w, into, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after, &data);
      if (data) {
        out = std::string(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
    }
    XDestroyWindow(probe_, w);
    return out;
  }

  fnd::ManualClock clock_;
  PangoTextMeasurer measurer_;
  // Keeps references to the clock and the measurer, so both must be declared before it.
  Runtime runtime_{clock_, measurer_};
  std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
  std::unique_ptr<k72test::XvfbServer> server_;
  Display* probe_ = nullptr;
  std::unique_ptr<WindowHost> host_;
};

TEST_F(X11InputTest, TypesIntoAFieldAndScrollsAListWithTheWheel) {
  click(150, 20);  // the field; the click also gives the window the keyboard
  // Keys sent before the field has focus would not reach it.
  ASSERT_TRUE(pump([&] { return runtime_.focus().focusedKey().has_value(); }));
  key(XK_r);
  key(XK_i);
  key(XK_g, {XK_Shift_L});
  key(XK_x);
  key(XK_BackSpace);
  key(XK_Left);
  key(XK_space);
  // The keys give "riGx", backspace leaves "riG", Left moves the caret before the G, and the space
  // makes "ri G".
  ASSERT_TRUE(pump([&] { return *text_ == "ri G"; })) << "typed: " << *text_;

  // Control-A then control-C puts the text on the CLIPBOARD selection for any client.
  key(XK_a, {XK_Control_L});
  key(XK_c, {XK_Control_L});
  // Waits until the copy has claimed the selection, since a request sent before then would find no
  // owner.
  ASSERT_TRUE(pump([&] { return XGetSelectionOwner(probe_, XInternAtom(probe_, "CLIPBOARD", False)) != None; }));
  EXPECT_EQ(probeClipboard(), "ri G");

  // Wheel notches over the list scroll it by whole steps, down and back up, never past the top.
  XTestFakeMotionEvent(probe_, 0, 150, 150, CurrentTime);
  for (int i = 0; i < 3; ++i) {
    // Button 5 is a notch down and button 4 a notch up, each sent as a press and a release.
    XTestFakeButtonEvent(probe_, 5, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 5, False, CurrentTime);
  }
  XSync(probe_, False);
  ASSERT_TRUE(pump([&] { return scrollView() && scrollView()->offset() == 3 * X11Window::kWheelStep; }))
      << (scrollView() ? scrollView()->offset() : -1);
  // Five notches up against three down leave two to spare, which must stop at 0.
  for (int i = 0; i < 5; ++i) {
    XTestFakeButtonEvent(probe_, 4, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 4, False, CurrentTime);
  }
  XSync(probe_, False);
  EXPECT_TRUE(pump([&] { return scrollView()->offset() == 0; }));
}

TEST_F(X11InputTest, PastesWhatAnotherClientCopied) {
  // The probe owns the selection and answers requests from a thread while the window waits for the text.
  Window owner = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(probe_, "CLIPBOARD", False), utf8 = XInternAtom(probe_, "UTF8_STRING", False);
  XSetSelectionOwner(probe_, clipboard, owner, CurrentTime);
  XSync(probe_, False);
  ASSERT_EQ(XGetSelectionOwner(probe_, clipboard), owner);
  std::atomic<bool> stop{false};
  const std::string offered = "SPKR\nREVERB";
  // This thread is the only user of the probe connection until it is joined, while the main thread
  // waits on the host's own connection.
  std::thread answering([&] {
    while (!stop) {
      XEvent e;
      if (XCheckTypedWindowEvent(probe_, owner, SelectionRequest, &e)) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        // The text must be in place before the notification is sent, because the requestor reads
        // the property as soon as it is told.
        XChangeProperty(probe_, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        // Naming the property says that the request was met; None would mean a refusal.
        reply.xselection.property = r.property;
        reply.xselection.time = r.time;
        XSendEvent(probe_, r.requestor, False, NoEventMask, &reply);
        XFlush(probe_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::optional<std::string> pasted = host_->window().clipboard()->text();
  // The flag must be set before the join, or the loop would never end. The join must come before
  // the locals go, since the thread uses them by reference.
  stop = true;
  answering.join();
  // The line break stays in the clipboard's text; the field makes it a space when pasting.
  EXPECT_EQ(pasted, offered);
}

}  // namespace
}  // namespace ui
