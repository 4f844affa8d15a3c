// The tape deck's model without drawing: window and zoom, the bar grid, part bars and duration texts, the
// requests each action posts to the ring, and what the keeps answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/media/SoundFile.h"
#include "src/tape/SessionSpool.h"
#include "tests/ui/TapeDeckFixture.h"

namespace {

using k72::TapeDeckModel;
using k72test::DeckRig;
using Window = TapeDeckModel::Window;
namespace fs = std::filesystem;

constexpr std::int64_t kRate = 48000;
std::int64_t frameAt(const k72::TapeCore& tape, double behind) {
  return tape.total - static_cast<std::int64_t>(behind * kRate);
}

TEST(TapeDeckModel, WindowFollowsZoomAndThePart) {
  DeckRig rig(100);
  auto deck = rig.make();
  EXPECT_EQ(deck->window(), (Window{0, 100}));
  for (int i = 0; i < 3; ++i) deck->zoomIn();
  EXPECT_DOUBLE_EQ(deck->zoom, 8);
  EXPECT_EQ(deck->window(), (Window{0, 12.5}));  // no part: sits at now
  deck->inBehind = 60;
  deck->outBehind = 40;
  EXPECT_EQ(deck->window(), (Window{43.75, 56.25}));  // centred on the part's middle
  deck->inBehind = 100;
  deck->outBehind = 98;
  EXPECT_EQ(deck->window(), (Window{87.5, 100}));  // never past the oldest audio
}

TEST(TapeDeckModel, ZoomSteps) {
  struct Case {
    double held;
    std::vector<double> steps;  // zoom after each zoom-in from 1
  };
  const Case cases[] = {
      {0, {2, 4, 5, 5}},                       // an empty ring stops at a 2-second window
      {240, {2, 4, 8, 16, 32, 64, 120, 120}},  // a full ring
      {100, {2, 4, 8, 16, 32, 50, 50}},
  };
  for (const Case& c : cases) {
    DeckRig rig(c.held);
    auto deck = rig.make();
    for (double expected : c.steps) {
      deck->zoomIn();
      EXPECT_DOUBLE_EQ(deck->zoom, expected) << "held " << c.held;
    }
  }
  DeckRig rig(0);
  auto deck = rig.make();
  deck->zoom = 5;
  for (double expected : {2.5, 1.25, 1.0, 1.0}) {
    deck->zoomOut();
    EXPECT_DOUBLE_EQ(deck->zoom, expected);
  }
}

TEST(TapeDeckModel, SnapToTheBarGrid) {
  struct Case {
    bool grid;
    double bar, anchor, held, touch, snapped;
  };
  const Case cases[] = {
      {true, 2, 0, 9, 5.2, 6},      // nearest bar line
      {true, 2, 0, 9, 9.5, 8},      // never older than the oldest whole bar
      {true, 2, 1, 9, 0.2, 1},      // never newer than the anchor
      {false, 2, 0, 9, 5.2, 5.2},   // no grid
      {true, 0.2, 0, 9, 5.3, 5.3},  // bars of 0.2 s or less are no grid
      {true, 2, -1, 9, 5.3, 5.3},   // an anchor in the future is no grid
  };
  for (const Case& c : cases) {
    DeckRig rig(c.held);
    auto deck = rig.make(c.grid, c.bar, c.anchor);
    EXPECT_DOUBLE_EQ(deck->snap(c.touch), c.snapped) << c.touch;
  }
}

TEST(TapeDeckModel, PartBarsAndLengthTexts) {
  struct Case {
    bool grid;
    double in, out;
    std::string text;
  };
  const Case cases[] = {
      {true, 2.0, 0.0, "4 BARS"},                                  // 0.5-second bars
      {true, 2.5, 2.0, "1 BAR"},    {true, 2.001, 0.0, "4 BARS"},  // within 2 ms of whole bars
      {true, 2.01, 0.0, "2.0 SEC"},                                // not whole bars
      {true, 0.05, 0.0, "0.1 SEC"},                                // too short to count bars
      {false, 2.0, 0.0, "2.0 SEC"},
  };
  for (const Case& c : cases) {
    DeckRig rig(60);
    auto deck = rig.make(c.grid, 0.5, 0);
    deck->inBehind = c.in;
    deck->outBehind = c.out;
    EXPECT_EQ(deck->partLengthText(), c.text) << c.in;
  }
}

TEST(TapeDeckModel, DurationTexts) {
  const std::pair<double, const char*> cases[] = {
      {9.96, "10.0 SEC"}, {12.4, "12 SEC"}, {59.6, "60 SEC"}, {60, "1:00"},    {125.9, "2:05"},
      {0, "0.0 SEC"},     {240, "4:00"},    {NAN, "0.0 SEC"}, {-3, "0.0 SEC"}, {3600, "60:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TapeDeckModel::durationText(seconds), text) << seconds;
}

TEST(TapeDeckModel, FailureAnswers) {
  EXPECT_TRUE(TapeDeckModel::isFailure("NOTHING ON TAPE THERE"));
  EXPECT_TRUE(TapeDeckModel::isFailure("TAPE PRINT FAILED"));
  EXPECT_TRUE(TapeDeckModel::isFailure("COULD NOT SEND TO T-8 — NO SPACE"));
  EXPECT_FALSE(TapeDeckModel::isFailure("TAKE DOWN — WAV ONLY, THE RIG DIDN'T WRITE"));
  EXPECT_FALSE(TapeDeckModel::isFailure("could not"));  // case counts
}

TEST(TapeDeckModel, StripDragMovesStartAndPostsSeekThenPlayEnd) {
  DeckRig rig(100);
  auto deck = rig.make();
  deck->dragStrip(300, 300);  // the right edge is now
  EXPECT_DOUBLE_EQ(deck->inBehind, 0.05);
  deck->dragStrip(150, 300);  // 50 s behind now in a 100-second window
  EXPECT_DOUBLE_EQ(deck->inBehind, 50);
  EXPECT_EQ(rig.tape->seekRequest, frameAt(*rig.tape, 50));
  EXPECT_EQ(rig.tape->playEndRequest, rig.tape->total);
}

TEST(TapeDeckModel, HandleDrags) {
  struct Case {
    bool grid;
    double x;  // on a 100-point row over a 100-second window: x = 100 − behind
    double in, out;
  };
  // START at 60 s (x 40), END at 20 s (x 80).
  const Case cases[] = {
      {false, 60, 40, 20},  // exactly half way: START moves
      {false, 90, 60, 10},  // END moves
      {false, 45, 55, 20},  // START moves
      {false, 75, 60, 25},  // END moves within the part
  };
  for (const Case& c : cases) {
    DeckRig rig(100);
    auto deck = rig.make(c.grid);
    deck->inBehind = 60;
    deck->outBehind = 20;
    deck->dragHandles(c.x, 100, 40, 80);
    EXPECT_DOUBLE_EQ(deck->inBehind, c.in) << c.x;
    EXPECT_DOUBLE_EQ(deck->outBehind, c.out) << c.x;
    EXPECT_EQ(rig.tape->playEndRequest, frameAt(*rig.tape, c.out));
  }
  // END dragged past START: pinned a gap below START without a grid, left alone with one.
  DeckRig rig(100);
  auto deck = rig.make();
  deck->inBehind = 0.04;
  deck->outBehind = 0;
  deck->dragHandles(100, 100, 0, 100);   // END is nearer; the touch is at 0 s
  EXPECT_DOUBLE_EQ(deck->outBehind, 0);  // never below now
  deck->inBehind = 10;
  deck->outBehind = 5;
  rig.tape->seekRequest = -1;
  deck->dragHandles(89, 100, 40, 95);  // 11 s: older than START
  EXPECT_DOUBLE_EQ(deck->outBehind, 9.95);
  EXPECT_EQ(rig.tape->seekRequest, -1);  // only the play end is posted
  DeckRig gridRig(100);
  auto gridDeck = gridRig.make(true, 2, 0);
  gridDeck->inBehind = 10;
  gridDeck->outBehind = 4;
  gridDeck->dragHandles(89, 100, 40, 96);
  EXPECT_DOUBLE_EQ(gridDeck->outBehind, 4);
}

TEST(TapeDeckModel, PlayPauseAndTheOtherKeysPostTheirRequests) {
  for (const auto& [held, start] : {std::pair{8.0, 8.0}, std::pair{100.0, 15.0}, std::pair{0.0, 0.0}}) {
    DeckRig rig(held);
    auto deck = rig.make();
    deck->playOrPause();
    EXPECT_DOUBLE_EQ(deck->inBehind, start);
    EXPECT_EQ(rig.tape->seekRequest, frameAt(*rig.tape, start));
    EXPECT_EQ(rig.tape->playEndRequest, held > 0 ? rig.tape->total : 0);
    EXPECT_EQ(rig.tape->playRequest, 1);
  }
  DeckRig rig(100);
  auto deck = rig.make();
  rig.tape->playing = true;
  deck->playOrPause();
  EXPECT_EQ(rig.tape->playRequest, 0);
  EXPECT_EQ(rig.tape->seekRequest, -1);
  EXPECT_EQ(rig.tape->playEndRequest, -1);

  deck->toggleLoop();
  EXPECT_TRUE(rig.tape->loopSelection);
  deck->toggleTape();
  EXPECT_FALSE(rig.tape->capturing);
  EXPECT_EQ(deck->toast, "TAPE PAUSED · NOTHING YOU PLAY IS RECORDED");
  deck->toggleTape();
  EXPECT_TRUE(rig.tape->capturing);
  EXPECT_EQ(deck->toast, "THE TAPE IS RECORDING AGAIN");

  deck->inBehind = 30;
  deck->outBehind = 10;
  deck->backToNow();
  EXPECT_TRUE(rig.tape->liveRequest);
  EXPECT_EQ(deck->inBehind, 0);
  EXPECT_EQ(deck->outBehind, 0);

  rig.tape->liveRequest = false;
  bool dismissed = false;
  deck->close([&] { dismissed = true; });
  EXPECT_TRUE(rig.tape->liveRequest && dismissed);

  rig.tape->liveRequest = false;
  deck->toggleTape();
  deck->leave();
  EXPECT_TRUE(rig.tape->liveRequest);
  EXPECT_TRUE(rig.tape->capturing);
  EXPECT_FALSE(rig.tape->loopSelection);
}

TEST(TapeDeckModel, KeepTheLastSeconds) {
  struct Case {
    double held;
    std::optional<double> seconds;
    std::string answer;
    std::optional<double> span;  // what the keeper was asked for
    std::string toast;
  };
  const Case cases[] = {
      {20, 30.0, "TAKE DOWN — WAV + RIG IN THE FOLDER", 20, "KEPT 20 SEC · IT IS LISTED BELOW"},
      {240, std::nullopt, "TAKE DOWN — WAV + RIG IN THE FOLDER", 240, "KEPT 4:00 · IT IS LISTED BELOW"},
      {100, 10.0, "TAKE DOWN — WAV ONLY, THE RIG DIDN'T WRITE", 10, "KEPT 10 SEC · IT IS LISTED BELOW"},
      {100, 60.0, "TAPE PRINT FAILED", 60, "TAPE PRINT FAILED"},
      {0.3, 10.0, "", std::nullopt, "NOTHING PLAYED YET"},
  };
  for (const Case& c : cases) {
    DeckRig rig(c.held);
    rig.keeperAnswer = c.answer;
    auto deck = rig.make();
    deck->inBehind = 5;
    deck->outBehind = 2;
    rig.tape->reviewing = true;  // the ring takes the seek up at once
    deck->keepLast(c.seconds, false);
    EXPECT_EQ(deck->toast, c.toast);
    EXPECT_FALSE(deck->keeping);
    if (c.span) {
      ASSERT_EQ(rig.exports.size(), 1u);
      EXPECT_EQ(rig.exports[0], std::make_pair(*c.span, 0.0));
      EXPECT_TRUE(rig.tape->liveRequest);
      EXPECT_EQ(deck->inBehind, 0);
      EXPECT_EQ(deck->outBehind, 0);
    } else {
      EXPECT_TRUE(rig.exports.empty());
    }
  }
}

TEST(TapeDeckModel, AKeepWaitsForTheReviewAtMostTwelveRechecks) {
  DeckRig rig(100);
  auto deck = rig.make();
  deck->keepLast(30.0, false);
  EXPECT_TRUE(deck->keeping);
  EXPECT_EQ(rig.tape->seekRequest, frameAt(*rig.tape, 30));
  rig.main.advance(0.03 * 11 + 0.001);
  EXPECT_TRUE(rig.exports.empty());
  rig.main.advance(0.03);
  ASSERT_EQ(rig.exports.size(), 1u);  // the ring never reviewed: kept anyway
  EXPECT_FALSE(deck->keeping);
  EXPECT_EQ(deck->toast, "KEPT 30 SEC · IT IS LISTED BELOW");

  DeckRig later(100);
  auto deck2 = later.make();
  deck2->keepLast(10.0, false);
  later.main.advance(0.061);
  later.tape->reviewing = true;
  later.main.advance(0.03);
  EXPECT_EQ(later.exports.size(), 1u);  // as soon as the ring reviews
}

TEST(TapeDeckModel, ShelfSendAfterAKeepOnlyWhenTheKeepSucceeded) {
  for (const char* answer : {"TAKE DOWN — WAV + RIG IN THE FOLDER", "TAPE PRINT FAILED", "NOTHING ON TAPE THERE"}) {
    DeckRig rig(100);
    rig.keeperAnswer = answer;
    auto deck = rig.make();
    rig.tape->reviewing = true;
    deck->keepLast(10.0, true);
    deck->inBehind = 10;
    deck->outBehind = 5;
    deck->keepPart(true);
    const std::size_t expected = TapeDeckModel::isFailure(answer) ? 0 : 2;
    EXPECT_EQ(rig.shelfSends.size(), expected) << answer;
  }
  DeckRig off(100);
  auto deck = off.make();
  off.tape->reviewing = true;
  deck->keepLast(10.0, false);
  EXPECT_TRUE(off.shelfSends.empty());  // the toggle is off
}

TEST(TapeDeckModel, KeepThePart) {
  DeckRig rig(100);
  auto deck = rig.make(true, 0.5, 0);
  deck->inBehind = 2;
  deck->outBehind = 0;
  deck->keepPart(true);  // not reviewing
  EXPECT_EQ(deck->toast, "DRAG BACK ON THE TAPE TO PICK A PART FIRST");
  EXPECT_TRUE(rig.exports.empty());

  rig.tape->reviewing = true;
  deck->keepPart(true);
  ASSERT_EQ(rig.exports.size(), 1u);
  EXPECT_EQ(rig.exports[0], std::make_pair(2.0, 0.0));
  EXPECT_EQ(deck->toast, "KEPT 4 BARS · IT IS LISTED BELOW");
  EXPECT_EQ(deck->inBehind, 2);  // the part stays for another keep or send
  ASSERT_EQ(rig.shelfSends.size(), 1u);
  rig.shelfSends[0]("ON THE LIBRARY — FIND IT IN P-3");
  EXPECT_EQ(deck->toast, "KEPT 4 BARS · IT IS LISTED BELOW");
  rig.shelfSends[0]("ICLOUD IS OUT OF REACH");
  EXPECT_EQ(deck->toast, "ICLOUD IS OUT OF REACH");

  deck->inBehind = 0.05;
  deck->keepPart(true);
  EXPECT_EQ(deck->toast, "DRAG BACK ON THE TAPE TO PICK A PART FIRST");
}

TEST(TapeDeckModel, AnEmptyRingAnswersInTheDecksWords) {
  DeckRig rig(0);
  rig.tape->cap = 0;
  rig.tape->buf.reset();
  auto deck = rig.make();
  EXPECT_EQ(deck->window(), (Window{0, 10}));
  for (auto seconds : {std::optional<double>(10), std::optional<double>(60), std::optional<double>()}) {
    deck->keepLast(seconds, false);
    EXPECT_EQ(deck->toast, "NOTHING PLAYED YET");
  }
  const std::function<void(TapeDeckModel&)> actions[] = {
      [](TapeDeckModel& d) { d.keepPart(false); }, &TapeDeckModel::sendPartToCrate, &TapeDeckModel::sendPartToLibrary};
  for (const auto& action : actions) {
    deck->toast.reset();
    action(*deck);
    EXPECT_EQ(deck->toast, "DRAG BACK ON THE TAPE TO PICK A PART FIRST");
  }
  EXPECT_TRUE(rig.exports.empty());
}

class TapeDeckLongRecording : public k72test::HomeFixture {};

TEST_F(TapeDeckLongRecording, StartsStopsAndSaysWhenItCannot) {
  DeckRig rig(100);
  const fs::path url = home / "Takes" / "K-72 SESSION 240105-140309.wav";
  fs::path next = home / "missing" / "K-72 SESSION 240105-140309.wav";
  rig.sessionURL = [&next] { return next; };
  auto deck = rig.make();
  deck->toggleLongRecording();
  EXPECT_EQ(deck->toast, "COULD NOT START THE RECORDING");
  EXPECT_FALSE(deck->longRecording());

  fs::create_directories(url.parent_path());
  next = url;
  deck->toggleLongRecording();
  EXPECT_EQ(deck->toast, "RECORDING EVERYTHING FROM NOW · UP TO AN HOUR · PRESS AGAIN TO STOP");
  EXPECT_TRUE(deck->longRecording());
  deck->toggleLongRecording();
  EXPECT_EQ(deck->toast, "LONG RECORDING KEPT · IT IS LISTED BELOW");
  // Started again within the same second: a second file, the first kept.
  deck->toggleLongRecording();
  deck->toggleLongRecording();
  EXPECT_TRUE(fs::exists(url));
  EXPECT_TRUE(fs::exists(url.parent_path() / "K-72 SESSION 240105-140309 2.wav"));
  EXPECT_TRUE(media::soundInfo(url).has_value());  // a valid WAV
}

}  // namespace
