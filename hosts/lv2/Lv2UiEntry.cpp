// The UI binary's entry point: one X11 UI for the three K-72 plug-ins, showing each plug-in's own unit.
#include "hosts/lv2/Lv2Adapter.h"
#include "hosts/lv2/Lv2Ui.h"

#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using k72lv2::Ui;

// Gives a host one UI descriptor whose callbacks forward to a Ui object. instantiate turns away a
// wrong plug-in URI or a missing instance, parent or widget before it builds anything, then hands
// the host the raw Ui pointer as its handle. The other callbacks cast that handle back, and
// cleanup deletes the object, so no call may use the handle afterwards.
constexpr const char* kUiUri = "urn:k72:ui";
const char* const kPlugins[] = {"urn:k72:effect", "urn:k72:guitar", "urn:k72:bass"};

Ui* ui(LV2UI_Handle h) { return static_cast<Ui*>(h); }

// Nothing may throw across the LV2 boundary: every entry point catches what its calls may throw, and a UI
// that cannot be made leaves one line in the host's log and gives the host no UI.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
  try {
    bool ours = false;
    // The null test comes first because strcmp may not be given a null pointer; a host that passes
    // no URI is refused like one that names another plug-in.
    for (const char* uri : kPlugins) ours = ours || (pluginUri != nullptr && std::strcmp(uri, pluginUri) == 0);
    if (!ours) {
      k72lv2::logError(features, "the faceplate shows only the K-72 plug-ins, not " +
                                     std::string(pluginUri != nullptr ? pluginUri : "(none)"));
      return nullptr;
    }
    const k72lv2::UiFeatures host = k72lv2::readUiFeatures(features);
    if (host.instance == nullptr) {
      k72lv2::logError(features, "the faceplate needs the host's instance-access to reach the plug-in");
      return nullptr;
    }
    if (host.parent == nullptr) {
      k72lv2::logError(features, "the faceplate needs a parent window from the host");
      return nullptr;
    }
    if (widget == nullptr) return nullptr;
    // Captures by value because the Ui keeps this function long after instantiate has returned.
    // Format 0 marks the buffer as one plain float, the same form portEvent accepts in the other
    // direction.
    auto write = [writeFunction, controller](float channel) {
      if (writeFunction != nullptr) writeFunction(controller, Ui::inputPort, sizeof channel, 0, &channel);
    };
    Ui::Services services = Ui::Services::standard();
    if (bundlePath != nullptr) {
      // With an error code, is_regular_file answers false instead of throwing when the path cannot
      // be read, so a bundle without the file keeps the standard font setting.
      std::error_code ec;
      const std::filesystem::path fonts = std::filesystem::path(bundlePath) / "fonts.conf";
      if (std::filesystem::is_regular_file(fonts, ec)) services.window.fontsConf = fonts.string();
    }
    // The cast is unchecked: the handle is taken for an Adapter only because the plug-in URI
    // matched above, so that test must stay ahead of it.
    const auto* adapter = static_cast<const k72lv2::Adapter*>(host.instance);
    std::string error;
    std::unique_ptr<Ui> made = Ui::create(adapter->sharedUnit(), host, write, &error, std::move(services));
    if (!made) {
      k72lv2::logError(features, "the faceplate could not open: " + error);
      return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(made->windowId()));
    // Ownership passes to the host here, as the last step; on earlier returns and on exceptions
    // the unique_ptr still destroys the Ui.
    return made.release();
  } catch (const std::exception& e) {
    k72lv2::logError(features, std::string("the faceplate could not open: ") + e.what());
  } catch (...) {
    k72lv2::logError(features, "the faceplate could not open");
  }
  return nullptr;
}

void cleanup(LV2UI_Handle h) {
  try {
    delete ui(h);
  } catch (...) {
    // The window and the controller go all the same.
  }
}

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  try {
    ui(h)->portEvent(port, size, format, buffer);
  } catch (...) {
  }
}

// Non-zero tells the host the UI has closed.
int idle(LV2UI_Handle h) {
  try {
    // The sense flips: Ui::idle is true while the window is open, whereas the LV2 idle interface
    // expects 0 for that.
    return ui(h)->idle() ? 0 : 1;
  } catch (...) {
    // A failed idle is reported as a closed UI.
    return 1;
  }
}

// The handle here is the UI's own, passed by the host, not the null one stored in resizeInterface.
int resize(LV2UI_Feature_Handle h, int width, int height) {
  try {
    ui(h)->hostResize(width, height);
    return 0;
  } catch (...) {
    return 1;
  }
}

const void* extensionData(const char* uri) {
  // Static storage keeps both structs valid after the return, since the host holds on to the
  // pointers.
  static const LV2UI_Idle_Interface idleInterface{idle};
  static const LV2UI_Resize resizeInterface{nullptr, resize};
  if (uri == nullptr) return nullptr;
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
  if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor{kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  // Hosts count the index up from 0 until they get null, so index 1 ends the search.
  return index == 0 ? &kDescriptor : nullptr;
}
