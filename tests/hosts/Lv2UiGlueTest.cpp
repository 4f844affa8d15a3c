// The faceplate's LV2 glue without a host: the features it reads, the INPUT link between the faceplate and the
// host's port, the UI on a private X server (size told to the host, host resizes, INPUT both ways, closing),
// and the UI binary's entry refusing hosts it cannot work with.
#include "hosts/lv2/Lv2Ui.h"

#include "hosts/cli/Lv2Host.h"
#include "hosts/lv2/Lv2Adapter.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RenderState.h"
#include "src/ui/guitar/DockStrings.h"
#include "src/ui/kit/RandomSource.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "tests/support/Harness.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/RigController.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <iostream>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using k72lv2::InputLink;

// URIDs for the options a host hands over.
struct Urids {
  std::map<std::string, LV2_URID> ids;
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) {
                     auto& table = static_cast<Urids*>(h)->ids;
                     auto [it, added] = table.emplace(uri, LV2_URID(table.size() + 1));
                     return it->second;
                   }};
  LV2_Feature feature{LV2_URID__map, &map};
};

// The features of a host that gives a scale factor of `type` and `value`.
struct ScaleHost {
  Urids urids;
  float value;
  std::vector<LV2_Options_Option> options;
  LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
  std::vector<const LV2_Feature*> features;

  ScaleHost(float v, const char* type, bool withMap = true) : value(v) {
    options = {{LV2_OPTIONS_INSTANCE, 0, urids.map.map(urids.map.handle, LV2_UI__scaleFactor), sizeof(float),
                urids.map.map(urids.map.handle, type), &value},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    optionsFeature.data = options.data();
    if (withMap) features.push_back(&urids.feature);
    features.push_back(&optionsFeature);
    features.push_back(nullptr);
  }
};

TEST(Lv2UiGlueTest, TheScaleFactorIsTakenFromTheHostsOptionsOnlyWhenUsable) {
  struct Case {
    float value;
    const char* type;
    bool map;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {1.5f, LV2_ATOM__Float, true, 1.5},
      {2.0f, LV2_ATOM__Float, true, 2.0},
      {2.0f, LV2_ATOM__Int, true, std::nullopt},     // not a float
      {2.0f, LV2_ATOM__Float, false, std::nullopt},  // no way to read the option's key
      {12.0f, LV2_ATOM__Float, true, std::nullopt},  // outside 0.5…4
      {0.0f, LV2_ATOM__Float, true, std::nullopt},   //
      {std::numeric_limits<float>::quiet_NaN(), LV2_ATOM__Float, true, std::nullopt},
  };
  for (const Case& c : cases) {
    ScaleHost host(c.value, c.type, c.map);
    EXPECT_EQ(k72lv2::readUiFeatures(host.features.data()).scaleFactor, c.expected) << c.value << " " << c.type;
  }
  const k72lv2::UiFeatures none = k72lv2::readUiFeatures(nullptr);
  EXPECT_EQ(none.instance, nullptr);
  EXPECT_EQ(none.parent, nullptr);
  EXPECT_EQ(none.resize, nullptr);
  EXPECT_FALSE(none.scaleFactor);
}

TEST(Lv2UiGlueTest, TheInputPortAndTheInputMaskMapBothWays) {
  const std::pair<float, std::optional<int>> channels[] = {{0.0f, 3},
                                                           {0.4f, 3},
                                                           {1.0f, 1},
                                                           {2.0f, 2},
                                                           {1.6f, 2},
                                                           {7.0f, 1},
                                                           {-3.0f, 1},
                                                           {std::numeric_limits<float>::infinity(), std::nullopt},
                                                           {std::numeric_limits<float>::quiet_NaN(), std::nullopt}};
  for (const auto& [channel, mask] : channels) EXPECT_EQ(InputLink::maskForChannel(channel), mask) << channel;
  for (int mask : {1, 2, 3}) EXPECT_EQ(InputLink::maskForChannel(InputLink::channelForMask(mask)), mask);
}

// A unit, a view controller and the UI's services on private, in-memory state with one main queue.
class Private {
 public:
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  k72::RigStore store{&group, standard, std::make_shared<fnd::LocalNotificationCenter>(), log};
  fnd::MainQueue main;
  fnd::ManualExecutor utility, mirror;
  k72::K72AudioUnit::Services unitServices{fnd::Bundle(fs::path(K72_BUNDLE_DIR)),
                                           [] { return std::optional<fs::path>(); }, &store, &mirror, 0};
  k72lv2::Ui::Services services{
      k72::K72AUViewController::Services{&main, unitServices,
                                         k72::RigController::Services{&main, &utility, &standard, &store,
                                                                      std::make_shared<media::SilentOutput>(), &log}},
      k72::FaceplateWindow::Services{&main, &fnd::systemClock(), &standard, {}}};

  std::shared_ptr<k72::K72AudioUnit> effect() {
    return std::make_shared<k72::K72AudioUnit>(
        au::ComponentDescription{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")}, 0, unitServices);
  }
};

TEST(Lv2UiGlueTest, HostValuesReachTheFaceplateAndFaceplateChangesReachTheHostWithoutEcho) {
  Private p;
  auto vc = k72::K72AUViewController::make(p.services.controller);
  vc->adopt(p.effect(), false);
  vc->viewDidLoad();
  p.main.drain();
  k72::RigController* ctl = vc->controller().get();
  ASSERT_NE(ctl, nullptr);

  std::vector<float> written;
  InputLink link([&](float channel) { written.push_back(channel); });
  link.sync(nullptr);  // no controller yet: nothing happens
  // The faceplate's own starting value does not overrule the host's port.
  link.sync(ctl);
  EXPECT_TRUE(written.empty());

  link.hostValue(2.0f);
  link.sync(ctl);
  EXPECT_EQ(ctl->inputMask.get(), 2);
  link.sync(ctl);
  EXPECT_TRUE(written.empty()) << "a host value went back to the host";

  ctl->inputMask = 3;  // STEREO on the faceplate
  link.sync(ctl);
  link.sync(ctl);
  EXPECT_EQ(written, std::vector<float>{0.0f});

  // The host echoes the value it was sent: nothing goes back, nothing changes.
  link.hostValue(0.0f);
  link.sync(ctl);
  EXPECT_EQ(ctl->inputMask.get(), 3);
  EXPECT_EQ(written.size(), 1u);

  link.hostValue(std::numeric_limits<float>::quiet_NaN());
  link.sync(ctl);
  EXPECT_EQ(ctl->inputMask.get(), 3);
  EXPECT_EQ(written.size(), 1u);
}

// A private X server with a mapped window standing in for the host's parent window.
struct HostWindow {
  k72test::XvfbServer server;
  Display* dpy = nullptr;
  Window parent = 0;

  HostWindow() {
    if (server.name().empty() || !(dpy = XOpenDisplay(server.name().c_str()))) return;
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
  }
  ~HostWindow() {
    if (dpy) XCloseDisplay(dpy);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
};

// Runs idle calls until `done`, at most `seconds`.
bool pump(k72lv2::Ui& ui, const std::function<bool()>& done, double seconds = 5) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    ui.idle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(Lv2UiGlueTest, TheUiSitsInTheHostsWindowResizesBothWaysAndLeavesTheUnitPlaying) {
  HostWindow window;
  if (window.server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_NE(window.dpy, nullptr);
  k72test::XvfbServer& server = window.server;
  Display* dpy = window.dpy;
  const Window parent = window.parent;

  Private p;
  auto unit = p.effect();
  std::atomic<int> stateChanges = 0;  // what the plug-in glue turns into state:StateChanged
  unit->setOnStateChanged([&] { ++stateChanges; });
  std::vector<std::pair<int, int>> told;
  LV2UI_Resize hostResize{&told, [](LV2UI_Feature_Handle h, int w, int hh) {
                            static_cast<std::vector<std::pair<int, int>>*>(h)->emplace_back(w, hh);
                            return 0;
                          }};
  k72lv2::UiFeatures features;
  features.instance = unit.get();
  features.parent = reinterpret_cast<void*>(parent);
  features.resize = &hostResize;
  features.scaleFactor = 0.5;  // small enough for the test's screen
  std::vector<float> written;
  std::string error;
  auto ui = k72lv2::Ui::create(
      unit, features, [&](float channel) { written.push_back(channel); }, &error, p.services, server.name());
  ASSERT_NE(ui, nullptr) << error;
  EXPECT_EQ(stateChanges, 0) << "opening the faceplate changed nothing the host saves";
  // The default size times the host's scale, told to the host.
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{405, 283}}));
  EXPECT_DOUBLE_EQ(ui->window().scale(), 0.5);
  Window root, winParent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(dpy, ui->windowId(), &root, &winParent, &children, &count);
  if (children) XFree(children);
  EXPECT_EQ(winParent, parent);
  ASSERT_NE(ui->viewController()->controller(), nullptr);
  EXPECT_EQ(ui->viewController()->audioUnit(), unit) << "the UI shows the plug-in's own unit";

  // The host's INPUT reaches the faceplate; the faceplate's reaches the host.
  const float ch2 = 2.0f;
  ui->portEvent(k72lv2::Ui::inputPort, sizeof ch2, 0, &ch2);
  ui->portEvent(3, sizeof ch2, 0, &ch2);  // another port: ignored
  EXPECT_TRUE(pump(*ui, [&] { return ui->viewController()->controller()->inputMask.get() == 2; }));
  ui->viewController()->controller()->inputMask = 1;
  EXPECT_TRUE(pump(*ui, [&] { return !written.empty(); }));
  EXPECT_EQ(written, std::vector<float>{1.0f});

  // A click on the preset row's next chevron steps the rig, and the faceplate shows the new rig.
  {
    ui::Harness probe(*ui->viewController()->hostedView(), k72lv2::Ui::defaultSize);
    ui::Point chevron{0, 1e9};
    for (const ui::Found& f : probe.findAll(ui::Query::symbol("chevron.right")))
      if (f.frame.center().y < chevron.y) chevron = f.frame.center();
    const std::string name = ui->viewController()->soundName();
    pump(*ui, [&] { return !ui->window().runtime().layers().empty(); });
    // A fingerprint of the pixels around the preset row's name.
    auto grab = [&] {
      XImage* im = XGetImage(dpy, ui->windowId(), 150, 0, 130, 25, AllPlanes, ZPixmap);
      unsigned long sum = 0;
      for (int yy = 0; yy < 25; ++yy)
        for (int xx = 0; xx < 130; ++xx) sum += XGetPixel(im, xx, yy) * unsigned(xx + 1) * unsigned(yy + 3);
      XDestroyImage(im);
      return sum;
    };
    pump(
        *ui, [] { return false; }, 0.3);
    const unsigned long before = grab();
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(dpy, ui->windowId(), DefaultRootWindow(dpy), int(chevron.x * 0.5), int(chevron.y * 0.5), &x,
                          &y, &child);
    XTestFakeMotionEvent(dpy, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    pump(
        *ui, [] { return false; }, 0.1);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    EXPECT_TRUE(pump(*ui, [&] { return ui->viewController()->soundName() != name; })) << name;
    EXPECT_GE(stateChanges, 1) << "the host is told that the edited rig is what it saves now";
    // The new name is on screen too.
    EXPECT_TRUE(pump(*ui, [&] { return grab() != before; }));
    {
      XImage* im = XGetImage(dpy, ui->windowId(), 0, 0, 405, 283, AllPlanes, ZPixmap);
      ui::Image img{405, 283, std::vector<std::uint32_t>(405 * 283)};
      for (int yy = 0; yy < 283; ++yy)
        for (int xx = 0; xx < 405; ++xx)
          img.pixels[std::size_t(yy * 405 + xx)] = 0xFF000000u | std::uint32_t(XGetPixel(im, xx, yy));
      XDestroyImage(im);
      img.writePng("/tmp/lv2ui/glue-after.png");
    }
  }

  // The host resizes: pixels over the scale.
  ui->hostResize(1000, 700);
  ui->hostResize(0, -5);  // nonsense: ignored
  EXPECT_TRUE(pump(*ui, [&] { return ui->window().size() == ui::Size{2000, 1400}; }));

  // Closing leaves the unit to the plug-in, unhooked from the faceplate: a rig it applies later posts nothing.
  ui.reset();
  p.main.drain();
  ASSERT_EQ(unit.use_count(), 1);
  unit->applyRig(unit->rig());
  const std::optional<double> next = p.main.timeUntilNext();
  EXPECT_TRUE(!next || *next > 0) << "a task was posted for the closed faceplate";
}

// The host frees the plug-in instance while its faceplate is open; lilv then gives back its hold on the plug-in
// binary. The faceplate edits the unit and closes; the binary, resident once loaded, stays all along.
TEST(Lv2UiGlueTest, TheFaceplateOutlivesTheInstanceItShows) {
  HostWindow window;
  if (window.server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_NE(window.dpy, nullptr);
  k72test::XvfbServer& server = window.server;
  const Window parent = window.parent;
  const std::string binary = (fs::path(K72_BUNDLE_DIR) / "k72.so").string();
  auto loaded = [&] {
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  };

  Private p;
  k72cli::Lv2Host host{fs::path(K72_BUNDLE_DIR)};
  LV2_Feature map{LV2_URID__map, host.urids().mapFeature()};
  const LV2_Feature* pluginFeatures[] = {&map, nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(host.plugin("urn:k72:guitar"), 48000.0, pluginFeatures);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(loaded());
  const auto* adapter = static_cast<const k72lv2::Adapter*>(lilv_instance_get_handle(instance));
  k72lv2::UiFeatures features;
  features.instance = lilv_instance_get_handle(instance);
  features.parent = reinterpret_cast<void*>(parent);
  features.scaleFactor = 0.5;
  std::string error;
  auto ui = k72lv2::Ui::create(adapter->sharedUnit(), features, nullptr, &error, p.services, server.name());
  ASSERT_NE(ui, nullptr) << error;
  pump(*ui, [&] { return !ui->window().runtime().layers().empty(); });

  lilv_instance_free(instance);
  EXPECT_TRUE(loaded()) << "the plug-in binary went while the faceplate holds its unit";
  // An edit on the faceplate reaches the unit: its rig changes, and the freed instance is not told.
  k72::RigController& ctl = *ui->viewController()->controller();
  ctl.setAmp("master", 0.25);
  pump(
      *ui, [] { return false; }, 0.2);
  EXPECT_DOUBLE_EQ(ui->viewController()->audioUnit()->rig().amp.master, 0.25);
  ui.reset();
  p.main.drain();
  EXPECT_TRUE(loaded()) << "the plug-in binary went after its last instance";
}

// A chord chip's strum on the faceplate of the plug-in binary loaded through lilv, with the host's idle calls 30
// times a second (as jalv and Ardour make them) while the instance runs 256-frame blocks in real time: the
// plucks start 12 to 17 ms apart, as designed, not at the idle calls.
TEST(Lv2UiGlueTest, AChordChipsStrumKeepsItsGapsWhateverTheIdleRate) {
  HostWindow window;
  if (window.server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_NE(window.dpy, nullptr);
  k72test::XvfbServer& server = window.server;
  Display* dpy = window.dpy;
  const Window parent = window.parent;

  Private p;
  p.standard.setBool("bench.autoStrum", true);
  constexpr std::uint64_t kSeed = 0x5EED;
  k72::RandomSource::inject(kSeed);
  k72cli::Lv2Host host{fs::path(K72_BUNDLE_DIR)};
  k72cli::Lv2Instance guitar(host, "urn:k72:guitar", {48000.0, 256, true});
  const auto* adapter = static_cast<const k72lv2::Adapter*>(guitar.handle());
  const auto unit = std::dynamic_pointer_cast<k72::K72AudioUnit>(adapter->sharedUnit());
  ASSERT_NE(unit, nullptr);
  k72lv2::UiFeatures features;
  features.instance = guitar.handle();
  features.parent = reinterpret_cast<void*>(parent);
  features.scaleFactor = 0.5;
  std::string error;
  auto ui = k72lv2::Ui::create(adapter->sharedUnit(), features, nullptr, &error, p.services, server.name());
  ASSERT_NE(ui, nullptr) << error;
  pump(*ui, [&] { return !ui->window().runtime().layers().empty(); });
  ui::Point chip;
  {
    ui::Harness probe(*ui->viewController()->hostedView(), k72lv2::Ui::defaultSize);
    const auto found = probe.findAll(ui::Query::label("C"));
    ASSERT_FALSE(found.empty());
    chip = found.front().frame.center();
  }
  guitar.activate();
  std::vector<float> left(256), right(256);
  float* outputs[2] = {left.data(), right.data()};
  const k72::StringBank& bank = *unit->state()->strings;
  std::vector<std::int64_t> onset(6, -1);
  std::int64_t rendered = 0;
  bool clicked = false;
  const auto start = std::chrono::steady_clock::now();
  for (int block = 0; block < 250; ++block) {  // 1.33 s
    std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(block) * 256 * 1'000'000 / 48000));
    if (block % 6 == 0) ui->idle();  // every 32 ms
    if (block == 60 && !clicked) {
      Window child;
      int x = 0, y = 0;
      XTranslateCoordinates(dpy, ui->windowId(), DefaultRootWindow(dpy), int(chip.x * 0.5), int(chip.y * 0.5), &x,
                            &y, &child);
      XTestFakeMotionEvent(dpy, 0, x, y, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XSync(dpy, False);
      clicked = true;
    }
    guitar.run(nullptr, outputs, 256);
    rendered += 256;
    // A voice counts down its life from a minute of frames from the frame it was plucked.
    for (std::size_t s = 0; s < 6; ++s)
      if (onset[s] < 0 && bank.strings[s].active) onset[s] = rendered - (48000 * 60 - bank.strings[s].life);
  }
  // C major: string 0 is muted, strings 1 to 5 sound from the lowest up, each within a millisecond of the
  // time the strum drew for it (the same draws, from a source seeded alike).
  EXPECT_EQ(onset[0], -1);
  k72::RandomSource same(kSeed);
  const auto designed = k72::DockStrings::chordStrum(k72::ChordSpec{0, false}, k72::DockStrings::openStrings(false),
                                                     [&](double lo, double hi) { return same.uniform(lo, hi); });
  ASSERT_EQ(designed.size(), 5u);
  ASSERT_GE(onset[1], 0) << "the strum never sounded";
  std::string gaps;
  for (const auto& pluck : designed) {
    const auto s = std::size_t(pluck.string);
    ASSERT_GE(onset[s], 0) << "string " << s << " never sounded";
    const double at = double(onset[s] - onset[1]) / 48.0;
    gaps += std::to_string(at) + " ms (designed " + std::to_string(pluck.delay * 1000) + ") ";
    EXPECT_NEAR(at, pluck.delay * 1000, 1.0) << "string " << s;
  }
  std::cout << "plucks after the first, with idle calls every 32 ms: " << gaps << "\n";
  ui.reset();
  p.main.drain();
}

// The UI binary as a host loads it.
class UiBinary {
 public:
  UiBinary() : handle_(dlopen((fs::path(K72_BUNDLE_DIR) / "k72_ui.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_) {
      auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle_, "lv2ui_descriptor"));
      descriptor_ = entry ? entry(0) : nullptr;
      second_ = entry ? entry(1) : nullptr;
    }
  }
  ~UiBinary() {
    if (handle_) dlclose(handle_);
  }
  const LV2UI_Descriptor* descriptor() const { return descriptor_; }
  const LV2UI_Descriptor* second() const { return second_; }

 private:
  void* handle_;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  const LV2UI_Descriptor* second_ = nullptr;
};

TEST(Lv2UiGlueTest, TheUiBinaryGivesNoUiToHostsItCannotWorkWith) {
  UiBinary binary;
  ASSERT_NE(binary.descriptor(), nullptr) << dlerror();
  EXPECT_STREQ(binary.descriptor()->URI, "urn:k72:ui");
  EXPECT_EQ(binary.second(), nullptr);
  const auto* d = binary.descriptor();
  EXPECT_NE(d->extension_data(LV2_UI__idleInterface), nullptr);
  EXPECT_NE(d->extension_data(LV2_UI__resize), nullptr);
  EXPECT_EQ(d->extension_data(LV2_UI__showInterface), nullptr);

  int instance = 0;  // never read: each case is refused before
  LV2_Feature access{LV2_INSTANCE_ACCESS_URI, &instance};
  LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(1)};
  struct Case {
    const char* name;
    const char* plugin;
    std::vector<const LV2_Feature*> features;
  };
  const Case cases[] = {
      {"no instance-access", "urn:k72:effect", {&parent, nullptr}},
      {"no parent window", "urn:k72:guitar", {&access, nullptr}},
      {"another plug-in", "urn:other:plugin", {&access, &parent, nullptr}},
      {"no plug-in", nullptr, {&access, &parent, nullptr}},
  };
  for (const Case& c : cases) {
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(d->instantiate(d, c.plugin, K72_BUNDLE_DIR, nullptr, nullptr, &widget, c.features.data()), nullptr)
        << c.name;
    EXPECT_EQ(widget, nullptr) << c.name;
  }
}

TEST(Lv2UiGlueTest, ThePluginBinaryLoadsNoWindowingLibraries) {
  std::string needed;
  if (FILE* pipe = popen(("ldd '" + (fs::path(K72_BUNDLE_DIR) / "k72.so").string() + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) needed.append(buffer, n);
    pclose(pipe);
  }
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
  for (const char* library : {"libX11", "libcairo", "libpango", "libXi"})
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
}

}  // namespace
