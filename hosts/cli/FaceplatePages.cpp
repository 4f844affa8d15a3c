// The faceplate pages: each page is the view controller's installed interface over its own unit and
// controller, on private in-memory services, so drawing them touches none of the user's rigs or settings.
#include "hosts/cli/FaceplatePages.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/TextMeasurer.h"
#include "src/audiounit/RigStore.h"
#include "src/ui/app/K72AUViewController.h"

#include <memory>
#include <stdexcept>

namespace k72cli {

namespace fs = std::filesystem;

namespace {

// Draws four PNG pages in a loop: the effect and the guitar, each as a whole face and as a part.
// Each turn builds fresh stores, executors, an audio unit and its view controller, runs the work
// waiting on the main executor until a hosted view exists, then draws that view through a separate
// runtime and writes the file. A page without a view or a failed write throws, which ends the loop
// and leaves the files already written in the folder.
struct Page {
  const char* file;
  bool instrument;
  bool part;
  ui::Size size;
};

}  // namespace

std::vector<fs::path> writeFaceplatePages(const fs::path& folder, const fs::path& bundle) {
  const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
  const au::ComponentDescription guitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
  const Page pages[] = {
      {"faceplate-effect-whole.png", false, false, k72::K72AUViewController::preferredContentSize},
      {"faceplate-effect-part.png", false, true, {430, 760}},
      {"faceplate-guitar-whole.png", true, false, k72::K72AUViewController::preferredContentSize},
      {"faceplate-guitar-part.png", true, true, {430, 760}},
  };
  const ui::PangoTextMeasurer measurer;
  std::vector<fs::path> written;
  for (const Page& page : pages) {
    // The stores, log and executors are declared before the view controller that is given their
    // addresses, so at the end of a turn they are destroyed after it.
    fnd::MemoryDefaults group, standard;
    fnd::MemoryLog log;
    k72::RigStore store{&group, standard, std::make_shared<fnd::LocalNotificationCenter>(), log};
    fnd::ManualExecutor main, utility, mirror;
    k72::K72AUViewController::Services services{
        &main,
        k72::K72AudioUnit::Services{fnd::Bundle(bundle), [] { return std::optional<fs::path>(); }, &store, &mirror, 0},
        k72::RigController::Services{&main, &utility, &standard, &store, std::make_shared<media::SilentOutput>(),
                                     &log}};
    auto vc = k72::K72AUViewController::make(services);
    vc->adopt(std::make_shared<k72::K72AudioUnit>(page.instrument ? guitar : effect, 0, services.unit), page.part);
    vc->viewDidLoad();
    // Work that loading the view left on the main executor is run here, on this thread. The check
    // on the next line depends on it having been done.
    main.runReady();
    if (!vc->hostedView()) throw std::runtime_error("the interface was not installed");
    // The page is drawn on a headless window of its own, its clock standing still and its settings empty.
    fnd::ManualClock clock(100);
    fnd::MemoryDefaults settings;
    // Declared after the view controller, so the runtime is gone before the view it draws.
    ui::Runtime runtime(clock, measurer, &settings);
    runtime.setSize(page.size);
    runtime.setRoot(*vc->hostedView());
    runtime.update();
    const fs::path file = folder / page.file;
    if (!ui::HeadlessBackend(runtime, measurer).writePng(file.string(), 2))
      throw std::runtime_error("could not write " + file.string());
    written.push_back(file);
  }
  return written;
}

}  // namespace k72cli
