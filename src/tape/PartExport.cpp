// Parts of the tape sent out as WAV files: the crate write and the library send.
#include "src/tape/PartExport.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/foundation/Paths.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/Text.h"
#include "platform/media/SoundFile.h"
#include "src/audiounit/TapeCore.h"
#include "src/tape/LibrarySend.h"
#include "src/tape/RecordingName.h"
#include "src/tape/VantorLibrary.h"

namespace k72 {

namespace {

std::string crateFailure(const std::string& why) { return "COULD NOT SEND TO T-8 — " + fnd::uppercased(why); }

}  // namespace

std::optional<fs::path> PartExport::crateURL() {
  const auto group = fnd::appGroupFolder();
  if (!group) return std::nullopt;
  return *group / "Crate";
}

std::string PartExport::sendToCrate(const TapeCore& tape, std::string_view app, std::string_view name,
                                    std::optional<int> bpm, double inBehind, double outBehind,
                                    std::chrono::system_clock::time_point date) {
  const auto frames = tape.capture(inBehind, outBehind);
  if (!frames) return "NOTHING ON TAPE THERE";
  const auto crate = crateURL();
  if (!crate) return "THIS BUILD CANNOT SEND TO T-8";
  std::error_code ec;
  fs::create_directories(*crate, ec);
  if (ec) return crateFailure(ec.message());

  const std::string fileName = recordingName(app, name, bpm, date) + ".wav";
  // A free name is taken at the moment of the rename: should another send take it in between, the
  // next free one is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto target = VantorLibrary::uniqueURL(*crate, fileName);
    if (!target) return crateFailure("THE NAME CANNOT BE A FILE NAME");
    errno = 0;
    if (media::writeWav16(*target, {frames->left, frames->right}, tape.sampleRate, false)) {
      return "SENT TO T-8 · IT IS IN T-8'S CRATE UNDER FROM " + std::string(app);
    }
    const int error = errno;
    std::error_code probe;
    const bool taken = fs::symlink_status(*target, probe).type() != fs::file_type::not_found;
    if (!taken) return crateFailure(error && error != EEXIST ? std::strerror(error) : "the file did not write");
  }
  return crateFailure("no free name in the crate");
}

void PartExport::sendToLibrary(std::string fileName, std::vector<float> left, std::vector<float> right,
                               double sampleRate, std::function<void(std::string)> completion) {
  // The send is in flight from now: a process that leaves waits for it, and the tasks below hold it, so that
  // when a stopped queue drops one of them the send is undone with its temporary folder.
  auto send = LibrarySend::begin("the part " + fileName);
  fnd::globalPool().post([send, fileName = std::move(fileName), left = std::move(left), right = std::move(right),
                          sampleRate, completion = std::move(completion)]() mutable {
    // Each send writes in a folder of its own (made 0700 by mkdtemp), so sends of the same name in the
    // same second, or other users of the temporary folder, never meet.
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "k72-part-XXXXXX").string();
    const char* made = ec ? nullptr : ::mkdtemp(pattern.data());
    if (!made) return send->answer(std::move(completion), "COULD NOT CUT THAT");
    const fs::path folder = made;
    send->holdFolder(folder);
    const fs::path wav = folder / (fileName + ".wav");
    if (!media::writeWav16(wav, {left, right}, sampleRate, false))
      return send->answer(std::move(completion), "COULD NOT CUT THAT");
    // The folder goes with the send: the task that files the part removes it before it answers.
    VantorLibrary::queue().post([send, wav, completion = std::move(completion)]() mutable {
      send->answer(std::move(completion), libraryAnswer(VantorLibrary::file(wav, VantorLibrary::Shelf::sounds, {})));
    });
  });
}

std::string PartExport::libraryAnswer(std::string shelfAnswer) {
  if (shelfAnswer == "FILED ON SOUNDS") return "SENT TO THE LIBRARY · FIND IT IN P-3 UNDER SOUNDS";
  return shelfAnswer;
}

}  // namespace k72
