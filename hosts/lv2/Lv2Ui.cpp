// The X11 UI glue: the host's features, the faceplate window over the plug-in's unit, the INPUT link.
#include "hosts/lv2/Lv2Ui.h"

#include "src/controller/RigController.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace k72lv2 {

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
  if (features == nullptr) return nullptr;
  for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
    if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

std::optional<double> readScaleFactor(const LV2_Feature* const* features) {
  const auto* options = static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
  const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
  if (options == nullptr || map == nullptr) return std::nullopt;
  const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->key != scaleFactor) continue;
    if (o->type != atomFloat || o->size < sizeof(float) || o->value == nullptr) return std::nullopt;
    float value;
    std::memcpy(&value, o->value, sizeof value);
    if (!std::isfinite(value) || value < 0.5f || value > 4.0f) return std::nullopt;
    return double(value);
  }
  return std::nullopt;
}

}  // namespace

UiFeatures readUiFeatures(const LV2_Feature* const* features) {
  UiFeatures f;
  f.instance = const_cast<void*>(findFeature(features, LV2_INSTANCE_ACCESS_URI));
  f.parent = const_cast<void*>(findFeature(features, LV2_UI__parent));
  f.resize = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize));
  f.scaleFactor = readScaleFactor(features);
  return f;
}

std::optional<int> InputLink::maskForChannel(float channel) {
  if (!std::isfinite(channel)) return std::nullopt;
  // As the unit reads the port: 0 is both channels, 2 is channel 2, anything else channel 1.
  const double rounded = std::round(double(channel));
  if (rounded == 0) return 3;
  if (rounded == 2) return 2;
  return 1;
}

float InputLink::channelForMask(int mask) {
  if (mask == 3) return 0.0f;
  if (mask == 2) return 2.0f;
  return 1.0f;
}

void InputLink::hostValue(float channel) {
  if (auto mask = maskForChannel(channel)) pendingHost_ = *mask;
}

void InputLink::sync(k72::RigController* controller) {
  if (controller == nullptr) return;
  if (pendingHost_) {
    known_ = *pendingHost_;
    pendingHost_.reset();
    if (controller->inputMask.get() != *known_) controller->inputMask = *known_;
    return;
  }
  const int mask = controller->inputMask.get();
  if (!known_) {
    // Until the host tells its value, the faceplate's own does not overrule the host's port.
    known_ = mask;
    return;
  }
  if (mask == *known_) return;
  known_ = mask;
  if (write_) write_(channelForMask(mask));
}

std::shared_ptr<au::AudioUnitBase> pinnedToItsBinary(const std::shared_ptr<au::AudioUnitBase>& unit) {
  if (!unit) return unit;
  // The dynamic type's type_info lies in the binary that made the unit; a reference taken by name with
  // RTLD_NOLOAD keeps that binary loaded until it is given back. A unit of the program itself needs none.
  Dl_info info{};
  void* handle = nullptr;
  if (dladdr(&typeid(*unit), &info) != 0 && info.dli_fname != nullptr)
    handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return unit;
  return std::shared_ptr<au::AudioUnitBase>(unit.get(), [held = unit, handle](au::AudioUnitBase*) mutable {
    held.reset();  // the unit goes while its code is still there
    dlclose(handle);
  });
}

Ui::Services Ui::Services::standard() {
  return Services{k72::K72AUViewController::Services::standard(), k72::FaceplateWindow::Services::standard()};
}

std::unique_ptr<Ui> Ui::create(const std::shared_ptr<au::AudioUnitBase>& unit, const UiFeatures& features,
                               InputLink::Write write, std::string* error, Services services, std::string display) {
  std::unique_ptr<Ui> made(new Ui(std::move(write)));
  made->controller_ = k72::K72AUViewController::make(services.controller);
  made->controller_->adopt(pinnedToItsBinary(unit), false);
  if (!made->controller_->audioUnit()) {
    if (error) *error = "the plug-in instance is not a K-72 unit";
    return nullptr;
  }
  ui::X11Window::Options options;
  options.size = defaultSize;
  options.scale = features.scaleFactor.value_or(0.0);  // 0: the display's own
  options.parent = reinterpret_cast<unsigned long>(features.parent);
  options.display = std::move(display);
  made->window_ = k72::FaceplateWindow::open(made->controller_, options, error, services.window);
  if (!made->window_) return nullptr;
  if (!made->controller_->installed()) {
    if (error) *error = "the faceplate could not be installed";
    return nullptr;
  }
  if (features.resize != nullptr && features.resize->ui_resize != nullptr) {
    const double scale = made->window_->scale();
    const ui::Size size = made->window_->size();
    features.resize->ui_resize(features.resize->handle, int(std::lround(size.width * scale)),
                               int(std::lround(size.height * scale)));
  }
  return made;
}

Ui::~Ui() {
  // The unit outlives this UI and may apply rigs on any thread: its hook must not reach the faceplate's
  // queue (or this library's code) once the faceplate is gone.
  if (controller_ && controller_->audioUnit()) controller_->audioUnit()->setOnRigApplied(nullptr);
  window_.reset();
  controller_.reset();
}

void Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
  if (port != inputPort || format != 0 || size < sizeof(float) || buffer == nullptr) return;
  float value;
  std::memcpy(&value, buffer, sizeof value);
  input_.hostValue(value);
}

bool Ui::idle() {
  input_.sync(controller_->controller().get());
  const bool open = window_->idle();
  input_.sync(controller_->controller().get());
  return open;
}

void Ui::hostResize(int width, int height) {
  const double scale = window_->scale() > 0 ? window_->scale() : 1.0;
  if (width <= 0 || height <= 0) return;
  window_->resize({double(width) / scale, double(height) / scale});
}

}  // namespace k72lv2
