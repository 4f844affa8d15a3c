// The rig controller's takes: printing from the tape, the list, sending, erasing and previewing.
#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/media/SoundFile.h"
#include "src/audiounit/TapeCore.h"
#include "src/controller/RigController.h"
#include "src/tape/LibrarySend.h"
#include "src/tape/PartExport.h"
#include "src/tape/RecordingName.h"
#include "src/tape/SessionSpool.h"
#include "src/tape/VantorLibrary.h"

namespace k72 {

namespace fs = std::filesystem;

// ---- takes and preview ----

std::optional<fs::path> RigController::takesFolder(fnd::Log& log) {
  const auto documents = fnd::documentsFolder(log);
  if (!documents) return std::nullopt;
  return *documents / "Takes";
}

void RigController::reloadTakes() {
  std::vector<Take> list;
  if (const auto folder = takesFolder(*services_.log)) {
    const std::string tag(takeTag);
    std::vector<VantorTake> found = VantorTake::list(*folder, tag);
    // Long recordings join the take folders; the one still being written joins once it is finished.
    const SessionSpool& spool = engine->sessionSpool();
    for (VantorTake& recording : VantorTake::listLongRecordings(*folder, tag)) {
      if (!(spool.isRecording() && spool.url() && spool.url()->lexically_normal() == recording.url.lexically_normal()))
        found.push_back(std::move(recording));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const VantorTake& a, const VantorTake& b) { return a.date > b.date; });
    for (VantorTake& take : found) {
      double duration = 0.0;
      if (take.audio) {
        if (const auto info = media::soundInfo(*take.audio); info && info->sampleRate > 0.0)
          duration = double(info->frames) / info->sampleRate;
      }
      list.push_back(Take{std::move(take), duration});
    }
  }
  takes = std::move(list);
}

std::optional<fs::path> RigController::nextTakeFolder(std::string_view base) {
  const auto folder = takesFolder();
  if (!folder) return std::nullopt;
  fs::path candidate = *folder / std::string(base);
  for (int n = 2;; ++n) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(candidate, ec).type();
    if (type == fs::file_type::not_found) return candidate;
    // A name the folder cannot hold (too long) or a folder that cannot be searched fails the
    // same way for every number: there is no free name to find.
    if (ec || n == std::numeric_limits<int>::max()) return std::nullopt;
    candidate = *folder / (std::string(base) + " " + std::to_string(n));
  }
}

RigController::TakePrint RigController::printTake(double from, double to) {
  TapeCore& tape = engine->idleTape();
  const auto frames = tape.capture(from, to);
  if (!frames) return {"NOTHING ON TAPE THERE", true};
  const TakePrint failed{"TAPE PRINT FAILED", true};

  const std::string base = recordingName(takeTag, rig->name, std::nullopt, services_.main->clock().date());
  const auto takesRoot = takesFolder(*services_.log);
  if (!takesRoot) return failed;
  std::error_code ec;
  fs::create_directories(*takesRoot, ec);
  // The folder is made exclusively: a name another print has just taken is never shared.
  std::optional<fs::path> folder;
  for (int attempt = 0; attempt < 1000 && !folder; ++attempt) {
    const auto candidate = nextTakeFolder(base);
    if (!candidate) return failed;
    if (fs::create_directory(*candidate, ec))
      folder = candidate;
    else if (ec)
      return failed;
  }
  if (!folder) return failed;

  if (!media::writeWav16(*folder / "audio.wav", {frames->left, frames->right}, tape.sampleRate)) {
    fs::remove_all(*folder, ec);
    return failed;
  }
  const auto json = rig->encode();
  const bool rigWritten = json && fnd::writeFileAtomically(*folder / "rig.rig.json", *json, false);

  reloadTakes();
  if (auto take = VantorTake::load(*folder)) {
    std::weak_ptr<RigController> weak = weak_from_this();
    VantorTake::sendToShelf(std::move(*take), [weak](std::string answer) {
      if (auto self = weak.lock()) self->showToast(std::move(answer));
    });
  }
  return {rigWritten ? "TAKE DOWN — WAV + RIG IN THE FOLDER" : "TAKE DOWN — WAV ONLY, THE RIG DIDN'T WRITE", false};
}

void RigController::sendTake(const VantorTake& take) {
  std::string readable = take.name;
  if (const auto tag = VantorTake::displayName(take.name))
    readable = take.name.substr(std::min(take.name.size(), tag->size() + 1));
  showToast("SENDING " + readable + "…");
  std::weak_ptr<RigController> weak = weak_from_this();
  auto answer = [weak](std::string text) {
    if (auto self = weak.lock()) self->showToast(std::move(text));
  };
  if (take.isLongRecording()) {
    // A long recording is one WAV: it goes onto the sounds shelf, as the deck's parts sent to the library do.
    // The send is in flight until it answers, so a player that quits waits for it.
    auto send = LibrarySend::begin("the long recording " + take.name);
    VantorLibrary::queue().post([send, file = take.url, answer = std::move(answer)]() mutable {
      send->answer(std::move(answer),
                   PartExport::libraryAnswer(VantorLibrary::file(file, VantorLibrary::Shelf::sounds, std::nullopt)));
    });
    return;
  }
  VantorTake::sendToShelf(take, std::move(answer));
}

void RigController::eraseTake(const VantorTake& take) {
  if (previewURL.get() == take.audio) stopPreview();
  // Only a take folder, or a long recording's WAV file, directly inside the takes folder is ever removed; the
  // recording still being written is not.
  bool erased = false;
  if (const auto root = takesFolder(*services_.log)) {
    std::error_code ec;
    fs::path url = take.url.lexically_normal();
    if (url.filename().empty()) url = url.parent_path();  // "…/name/" names the folder too
    const fs::path name = url.filename();
    const bool child =
        !name.empty() && name != "." && name != ".." && fs::equivalent(url.parent_path(), *root, ec) && !ec;
    const fs::file_type type = child ? fs::symlink_status(url, ec).type() : fs::file_type::none;
    const SessionSpool& spool = engine->sessionSpool();
    std::error_code sameError;
    const bool recording = type == fs::file_type::regular && fnd::asciiLowercased(name.string()).ends_with(".wav") &&
                           !(spool.isRecording() && spool.url() && fs::equivalent(*spool.url(), url, sameError));
    if (type == fs::file_type::directory || recording) {
      fs::remove_all(url, ec);
      erased = !ec && fs::symlink_status(url, ec).type() == fs::file_type::not_found;
    }
  }
  reloadTakes();
  showToast(erased ? "TAKE ERASED" : "COULD NOT ERASE THAT TAKE");
}

void RigController::stopPreview() {
  preview.stop();
  previewURL = std::nullopt;
}

void RigController::togglePreview(const VantorTake& take) {
  if (!take.audio) return;
  if (previewURL.get() == take.audio) {
    stopPreview();
    return;
  }
  std::weak_ptr<RigController> weak = weak_from_this();
  const bool started = preview.play(*take.audio, [weak] {
    if (auto self = weak.lock()) self->previewURL = std::nullopt;
  });
  // Marked playing only once the sound really started.
  previewURL = started ? take.audio : std::nullopt;
}

}  // namespace k72
