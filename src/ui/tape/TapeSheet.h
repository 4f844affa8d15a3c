// The tape sheet: the tape deck over the engine's tape ring, tied to the rig controller, with the RECORDINGS
// panel of kept takes under it and the erase alert.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Modifiable.h"
#include "src/controller/RigController.h"

namespace k72 {

struct TapeSheet {
  static constexpr const char* kSubtitle = "· RECORDS WHAT THE AMP PLAYS";

  // A new long recording's file: Documents/Takes/"K-72 SESSION yyMMdd-HHmmss.wav" (the folder made when
  // missing); the spool takes the next free name when that one is taken. Empty when there is no
  // Documents folder to record into (the spool then cannot start).
  static std::filesystem::path sessionURL(std::chrono::system_clock::time_point now);
  // Sends the newest take of Documents/Takes to the shelf; "NOTHING TO SEND" at once when there is none.
  static void sendNewest(std::function<void(std::string)> completion);
  // Loads the take's rig through the controller, or toasts "NO RIG RODE WITH THIS TAKE".
  static bool loadTakeRig(RigController& ctl, const VantorTake& take);
  // "2:05", and " · SESSION" for a long recording or a take whose folder name says so.
  static std::string lengthText(const RigController::Take& take);
  // "MAR 5 · 14:07".
  static std::string dateText(VantorTake::Date date);
  // The confirmation both lists of takes ask before erasing one: `content` with the alert `title`, shown while a
  // take waits in `pending`, saying what goes; Erase erases it through the controller, and either button clears
  // the wait.
  static ui::View withEraseAlert(ui::View content, std::string title, std::shared_ptr<RigController> ctl,
                                 ui::State<std::optional<RigController::Take>> pending);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72
