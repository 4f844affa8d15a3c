// `k72 play`: the standalone player.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/ui/app/FaceplateWindow.h"

namespace k72 {
class K72AUViewController;
}

namespace k72cli {

// What the player plays: the effect over the input, or one of the instruments over MIDI.
enum class PlayKind { effect, guitar, bass };

// The player's window over `viewController`'s faceplate, composed as a host's faceplate is: one runtime over
// the settings store of `services` (so the views' settings are read and written there), in one window titled
// for `kind`. Opening it loads the view controller's view. None, with the reason in `error`, when the window
// cannot be opened.
std::unique_ptr<k72::FaceplateWindow> openPlayWindow(std::shared_ptr<k72::K72AUViewController> viewController,
                                                     PlayKind kind, std::string* error = nullptr,
                                                     k72::FaceplateWindow::Services services =
                                                         k72::FaceplateWindow::Services::standard());

// Opens the faceplate in a window over the unit running on the audio device; returns the exit status.
int playCommand(const std::vector<std::string>& args);

}  // namespace k72cli
