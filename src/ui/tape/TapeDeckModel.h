// The tape deck's state over the tape ring: the visible window, zoom, the bar grid, START and END with their
// drags, the transport and tape keys, the keeps and the sends, and the requests each posts to the ring.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Executor.h"
#include "platform/foundation/Observable.h"

namespace k72 {

class SessionSpool;
class TapeCore;

// What the deck's host gives it: everything it needs beyond the ring comes in as functions.
struct TapeDeckInputs {
  struct CrateName {
    std::string app;
    std::string name;
    std::optional<int> bpm;
  };
  struct BarGrid {
    double anchorBehind = 0;  // a bar line lies this many seconds behind now
    double barSeconds = 0;
  };
  // Keeps the span between the two behind-times as a take; answers one upper-case line.
  std::function<std::string(double inBehind, double outBehind)> onExport;
  // Where a new long recording goes; none: no long-recording key.
  std::function<std::filesystem::path()> sessionURL;
  // The ring's long recording (its owner keeps it beside the ring); none: the key does nothing.
  SessionSpool* session = nullptr;
  // How sent parts are named; none: no SEND keys.
  std::function<CrateName()> crateName;
  // Sends the take kept last to the library; none: no print-to-shelf toggle.
  std::function<void(std::function<void(std::string)>)> shelfSend;
  // The tempo grid; none (or answering none): no snapping.
  std::function<std::optional<BarGrid>()> barGrid;
};

// All on the main thread. Times are seconds behind now: START (`inBehind`) is the older end of the part,
// END (`outBehind`) the newer. The ring is read afresh at every query.
class TapeDeckModel final : public fnd::ObservableObject, public std::enable_shared_from_this<TapeDeckModel> {
 public:
  struct Window {
    double lo = 0;
    double hi = 0;
    bool operator==(const Window&) const = default;
  };

  // `main` runs the re-checks of a keep; its clock dates the names of sent parts.
  TapeDeckModel(TapeCore& tape, TapeDeckInputs inputs, fnd::Executor& main);

  TapeCore& tape() const { return tape_; }
  const TapeDeckInputs& inputs() const { return inputs_; }

  // ---- state ----
  double inBehind = 0;
  double outBehind = 0;
  double zoom = 1;
  bool loopOn = false;
  bool reelsOn = true;
  std::optional<std::string> toast;
  bool keeping = false;

  // ---- derived ----
  double held() const;
  double partLength() const;
  double headBehind() const;
  std::optional<TapeDeckInputs::BarGrid> grid() const;  // a valid grid, else none
  double gap() const;
  Window window() const;
  double snap(double t) const;
  std::optional<int> partBars() const;
  // The part's length in words: "1 BAR", "n BARS" or its duration.
  std::string partLengthText() const;
  static std::string durationText(double seconds);
  static bool isFailure(const std::string& answer);
  // The behind-time of a touch at `x` on a row `width` wide, snapped.
  double touchTime(double x, double width) const;
  // The x of a behind-time on a row `width` wide.
  double xOf(double behind, double width) const;

  // ---- keys and touches ----
  void dragStrip(double x, double width);
  void dragHandles(double x, double width, double xIn, double xOut);
  void playOrPause();
  void toggleLoop();
  void backToNow();
  void zoomIn();
  void zoomOut();
  void toggleTape();
  void toggleLongRecording();
  bool longRecording() const;
  void close(const std::function<void()>& dismiss);
  void leave();

  // ---- keeping and sending ----
  // A keep with `printsToShelf` (the host keeps the flag in its defaults) also sends the kept take to the shelf.
  void keepLast(std::optional<double> seconds, bool printsToShelf);  // seconds none: all of it
  void keepPart(bool printsToShelf);
  void sendPartToCrate();
  void sendPartToLibrary();
  void setToast(std::string text);

  static constexpr double kReviewRecheck = 0.03;
  static constexpr int kReviewTries = 12;
  // How often a running long recording is looked at.
  static constexpr double kSpoolCheck = 0.1;

 private:
  void waitForReview(int tries, std::function<void(TapeDeckModel&)> action);
  void finishKeepLast(double span, bool printsToShelf);
  // Looks at the long recording every kSpoolCheck while it runs; one that stopped by itself on a write error
  // says so.
  void followSpool();
  void startFollowingSpool();
  bool partPicked() const;

  TapeCore& tape_;
  TapeDeckInputs inputs_;
  fnd::Executor& main_;
  bool spoolRunning_ = false;
  fnd::Timer spoolTimer_;  // runs followSpool; cancelled with the model
};

}  // namespace k72
