// The tape deck's look over its model: every text with the theme's mono maker, every colour from the theme.
#include "src/ui/tape/TapeDeckView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/ui/UI.h"
#include "src/audiounit/TapeCore.h"

namespace k72 {

using namespace ui;

// Draws the deck from the model and the ring, and turns touches and keys into calls on the model.
// body copies what the drawing needs into a Deck value, and a periodic timeline calls its content
// again at every refresh, so nothing drawn is kept between passes. The strip and the handles both
// place times through the model's window, older to the left, which keeps them in line with each
// other and with touchTime. Lasting state lives in the model, the ring and the shelf setting.
int TapeDeckView::peakBins(double width) {
  // One bar for every two units of width: 300 gives 150, and anything under 120 gets the minimum
  // of 60. A width that is not finite counts as 0, and the upper bound keeps the cast to int in
  // range.
  const double half = std::isfinite(width) ? std::clamp(width * 0.5, 0.0, 1e5) : 0.0;
  return std::max(60, static_cast<int>(half));
}

// START and END on the same spot still leave a bar 4 wide to see.
double TapeDeckView::partBarWidth(double xIn, double xOut) { return std::max(xOut - xIn, 4.0); }

namespace {

// A drag of minimum distance 0 in the view's own coordinates, acting on every change.
Gesture touchDrag(std::function<void(const DragValue&)> changed) {
  DragGesture drag;
  // With no distance to cover first, a plain touch already sets a time.
  drag.minimumDistance = 0;
  drag.onChanged = std::move(changed);
  return drag;
}

// A value that the timeline's closure copies. Anything written into it would be lost with the
// copy, so its members are const and changes go through the model or the binding.
struct Deck {
  std::shared_ptr<TapeDeckModel> model;
  TapeTheme theme;
  std::string subtitle;
  std::function<View()> extra;
  Binding<bool> printsToShelf;
  Action dismiss;

  View mono(std::string text, double size, FontWeight weight, double tracking, const Color& color) const {
    return Text(std::move(text)).font(theme.mono(size, weight)).tracking(tracking).foregroundColor(color);
  }

  // A key of the deck: its title, an optional symbol before it, its accessibility label and id. A lit key (the
  // prominent one, or one whose mode is on) is filled with the accent; a tint colours a key's content.
  struct KeySpec {
    std::string title{};
    std::string symbol{};
    std::string label{};
    std::string id{};
    bool lit = false;
    std::optional<Color> tint{};
  };

  View button(const KeySpec& key, Action action) const {
    const bool on = key.lit;
    const std::optional<Color>& tint = key.tint;
    // A tint wins over the lit state for the text and symbol; without either they are dim.
    const Color content = tint ? *tint : on ? theme.chassis : theme.inkDim;
    std::vector<View> items;
    // A key without a symbol gets no item for it, so the stack's spacing does not push the title
    // aside.
    if (!key.symbol.empty()) items.push_back(Symbol(key.symbol).font(Font::system(9, FontWeight::semibold)));
    items.push_back(
        Text(key.title).font(theme.mono(10, FontWeight::semibold)).tracking(0.8).lineLimit(1).minimumScaleFactor(0.6));
    // Here the order is the other way round: a lit key keeps the accent outline even when it has a
    // tint.
    const Color outline = on ? theme.accentSoft : tint ? *tint : theme.hairline;
    return Button(std::move(action), HStack({.alignment = VerticalAlignment::center, .spacing = 5}, std::move(items))
                                         .foregroundColor(content)
                                         .padding(EdgeInsets{0, 9, 0, 9})
                                         .frame(std::nullopt, 34)
                                         .background(on ? theme.accentSoft : Color::clear())
                                         .overlay(RoundedRectangle(6).stroke(outline, 1))
                                         .clipShape(Shape::roundedRectangle(6))
                                         .contentShape(Shape::rectangle()))
        .accessibilityLabel(key.label)
        .id(key.id);
  }

  // The label serves as the id too, so rewording it also changes the key's identity.
  View iconButton(const std::string& symbol, const std::string& label, Action action) const {
    return Button(std::move(action), Symbol(symbol)
                                         .font(Font::system(12, FontWeight::semibold))
                                         .foregroundColor(theme.inkDim)
                                         .frame(34, 34)
                                         .overlay(RoundedRectangle(6).stroke(theme.hairline, 1))
                                         .clipShape(Shape::roundedRectangle(6))
                                         .contentShape(Shape::rectangle()))
        .accessibilityLabel(label)
        .id(label);
  }

  View header() const {
    const TapeCore& tape = model->tape();
    View status;
    // Reviewing is tested first, so a paused tape that is being played back shows how far back it
    // is, not PAUSED.
    if (tape.reviewing) {
      char text[48];
      std::snprintf(text, sizeof text, "%.1f SEC BACK", model->headBehind());
      status = mono(text, 10, FontWeight::semibold, 0, theme.accentSoft);
    } else if (model->reelsOn) {
      status = HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                      {Circle().fill(theme.red).frame(7, 7).shadow(theme.red.withOpacity(0.8), 3),
                       mono("RECORDING", 10, FontWeight::semibold, 0, theme.red)});
    } else {
      status = mono("PAUSED", 10, FontWeight::semibold, 0, theme.inkDim);
    }
    // The actions capture copies of the model pointer and of dismiss, not this, because they may
    // run after this Deck value is gone.
    auto m = model;
    auto close = dismiss;
    // One action serves both the tap and Escape, so both return the ring to live before the sheet
    // is dismissed.
    const Action closeTape = [m, close] { m->close(close); };
    return HStack(
        {.alignment = VerticalAlignment::center, .spacing = 8},
        {mono("TAPE", 13, FontWeight::semibold, 2.5, theme.ink),
         mono(subtitle, 8, FontWeight::medium, 1, theme.inkFaint).lineLimit(1).minimumScaleFactor(0.6), Spacer(),
         status.id("status"),
         // The close key answers the cancel key (Escape) too, through the window's keyboard shortcuts.
         iconButton("xmark", "Close the tape", closeTape).modifier(KeyboardShortcut{Key::escape, closeTape})});
  }

  View keepRow() const {
    auto m = model;
    // This helper may capture by reference since it is used only within this call; the button's
    // action outlives the call and so takes its own copies.
    auto keep = [&](const char* title, std::optional<double> seconds) {
      // The shelf flag is read at the press, not when the row is drawn, so a toggle made in
      // between counts.
      return Button([m, seconds, ship = printsToShelf] { m->keepLast(seconds, ship.get()); },
                    Text(title)
                        .font(theme.mono(10, FontWeight::semibold))
                        .tracking(0.6)
                        .foregroundColor(theme.chassis)
                        .lineLimit(1)
                        .minimumScaleFactor(0.6)
                        .padding(EdgeInsets{0, 4, 0, 4})
                        .frame({.maxWidth = kInfinity, .minHeight = 34, .maxHeight = 34})
                        .background(theme.accentSoft)
                        .clipShape(Shape::roundedRectangle(6))
                        .contentShape(Shape::rectangle()))
          .disabled(m->keeping)
          .opacity(m->keeping ? 0.5 : 1)
          .id(title);
    };
    // A toast takes the place of the standing hint on the same line, in a brighter colour.
    const bool hasToast = model->toast.has_value();
    const std::string line = hasToast ? *model->toast
                                      : "THE TAPE HOLDS THE LAST 4 MINUTES YOU PLAYED. A KEPT RECORDING IS LISTED "
                                        "BELOW AND IN THE FILES APP.";
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 6},
                  {mono("KEEP WHAT YOU JUST PLAYED", 10, FontWeight::semibold, 1.4, theme.inkDim),
                   HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                          {keep("LAST 10 SEC", 10.0), keep("LAST 30 SEC", 30.0), keep("LAST MINUTE", 60.0),
                           keep("ALL OF IT", std::nullopt)}),
                   mono(line, 8, FontWeight::medium, 0, hasToast ? theme.accentSoft : theme.inkFaint)
                       .lineLimit(2)
                       .minimumScaleFactor(0.7)
                       .multilineTextAlignment(TextAlignment::leading)
                       .frame({.maxWidth = kInfinity, .alignment = Alignment::leading()})
                       .id("message")});
  }

  View partLine() const {
    // The same 0.06 limit as in the model's partPicked, just above the 0.05 gap, so the smallest
    // part that a drag leaves without a grid does not count as picked.
    const bool part = model->partLength() > 0.06;
    return HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                  {mono("OR CUT A PART", 10, FontWeight::semibold, 1.4, theme.inkDim),
                   mono(part ? "· " + model->partLengthText() : "· DRAG BACK ON THE TAPE, THEN MOVE START AND END", 8,
                        FontWeight::medium, 0.6, part ? theme.accentSoft : theme.inkFaint)
                       .lineLimit(1)
                       .minimumScaleFactor(0.6)
                       .id("part")});
  }

  View strip() const {
    auto m = model;
    // The closures below run at layout, drawing and touch, so they hold the theme by value.
    const TapeTheme t = theme;
    return GeometryReader([m, t](const GeometryProxy& proxy) -> View {
             // The touch is measured against the width that this layout gave, the same that the
             // canvas is drawn to.
             const double width = proxy.size.width;
             return Canvas([m, t](GraphicsContext& g) { drawStrip(*m, t, g); })
                 .background(t.well)
                 .overlay(RoundedRectangle(6).stroke(t.hairline, 1))
                 .clipShape(Shape::roundedRectangle(6))
                 .contentShape(Shape::rectangle())
                 .gesture(touchDrag([m, width](const DragValue& v) { m->dragStrip(v.location.x, width); }));
           })
        .frame(std::nullopt, 84)
        .id("strip");
  }

  static void drawStrip(const TapeDeckModel& m, const TapeTheme& t, GraphicsContext& g) {
    const double W = g.size().width, H = g.size().height;
    const auto [lo, hi] = m.window();
    // The lower bound keeps the divisions below from dividing by zero, as in the model's xOf.
    const double span = std::max(hi - lo, 0.001);
    // The left edge is hi, the oldest time: with a window of 0 to 10 and W = 300, 7.5 seconds
    // behind lands at 75.
    const auto x = [&](double b) { return W * (hi - b) / span; };
    const double xIn = x(m.inBehind), xOut = x(m.outBehind);
    // The part is tinted first, so the bars and the head line are drawn over it.
    if (xOut > xIn) g.fill(Path::rect({{xIn, 0}, {xOut - xIn, H}}), t.accent.withOpacity(0.13));
    const TapeCore& tape = m.tape();
    const int n = TapeDeckView::peakBins(W);
    // Asked from the older time to the newer, so index 0 belongs at the left edge.
    const auto peaks = tape.peaks(n, hi, lo);
    const double w = W / n;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const double px = double(i) * w;
      // A peak that is not a number draws as silence, and one above 1 cannot leave the strip.
      const float peak = std::isfinite(peaks[i]) ? std::clamp(peaks[i], 0.0f, 1.0f) : 0.0f;
      const double h = std::max(double(peak) * (H - 4), 1.0);
      const bool inside = xIn <= px && px <= xOut;
      // Each bar gives up 1 of its width as a gap: 300 wide with 150 bins makes slots of 2 and
      // bars 1 wide.
      g.fill(Path::rect({{px, H / 2 - h / 2}, {std::max(w - 1, 1.0), h}}),
             t.accentSoft.withOpacity(inside ? 0.85 : 0.35));
    }
    // Only the starts of notes are drawn, as small ticks near the bottom. Their time is used as
    // counted forward from the left edge, not as seconds behind now, so x() does not apply: 2
    // seconds in a span of 10 on W = 300 lands at 60.
    for (const auto& note : tape.notes(hi, lo)) {
      if (!note.on) continue;
      g.fill(Path::rect({{note.time / span * W, H - 6}, {2, 4}}), t.accentSoft.withOpacity(0.9));
    }
    // While live the head is 0 behind, at the right edge when the window reaches now; if the
    // window is zoomed on an older part the line falls past the edge and is not seen.
    const double head = x(m.headBehind());
    g.fill(Path::rect({{head - 0.75, 0}, {1.5, H}}), tape.reviewing ? t.accentSoft : t.red);
  }

  View handles() const {
    auto m = model;
    const TapeTheme t = theme;
    return GeometryReader([m, t](const GeometryProxy& proxy) -> View {
             const double width = proxy.size.width;
             // The drag below captures these positions, so the nearer handle is judged by where
             // the handles were drawn.
             const double xIn = m->xOf(m->inBehind, width), xOut = m->xOf(m->outBehind, width);
             // With 40 or less between them the words would run together, so both are left blank
             // and only the knobs remain.
             const bool labels = xOut - xIn > 40;
             // The handle's frame has no width, so its place in the row comes from the offset
             // alone and not from the length of its label.
             auto handle = [&](const char* label, double at) {
               return VStack(
                          {.alignment = HorizontalAlignment::center, .spacing = 1},
                          {Circle().fill(t.accentSoft).overlay(Circle().stroke(t.chassis, 2)).frame(13, 13),
                           Text(labels ? label : "").font(t.mono(7, FontWeight::semibold)).foregroundColor(t.inkFaint)})
                   .fixedSize()
                   .frame(0, 26)
                   .offset(at, 0);
             };
             return ZStack({Capsule().fill(t.well).frame({.maxWidth = kInfinity, .minHeight = 4, .maxHeight = 4}),
                            Capsule()
                                .fill(t.accent.withOpacity(0.6))
                                .frame(TapeDeckView::partBarWidth(xIn, xOut), 4)
                                .offset(xIn, 0)
                                .id("partBar"),
                            handle("START", xIn).id("start"), handle("END", xOut).id("end")},
                           Alignment::leading())
                 .frame({.maxWidth = kInfinity, .minHeight = 26, .maxHeight = 26, .alignment = Alignment::leading()})
                 .contentShape(Shape::rectangle())
                 .gesture(touchDrag(
                     [m, width, xIn, xOut](const DragValue& v) { m->dragHandles(v.location.x, width, xIn, xOut); }));
           })
        .frame(std::nullopt, 26)
        .id("handles");
  }

  View controls() const {
    auto m = model;
    const TapeCore& tape = model->tape();
    const TapeDeckInputs& in = model->inputs();
    View zoomLabel;
    // At zoom 1 the label stays an empty view. The number is shown without decimals, so 2 reads
    // "×2".
    if (model->zoom > 1.001) {
      char text[32];
      std::snprintf(text, sizeof text, "×%.0f", model->zoom);
      zoomLabel = mono(text, 9, FontWeight::medium, 0, theme.inkFaint).id("zoom");
    }
    // Taken from the ring and not from the last key press, so the key changes to PAUSE only when
    // the ring is in fact playing.
    const bool playing = tape.playing;
    View transport =
        HStack({.alignment = VerticalAlignment::center, .spacing = 6},
               {button({.title = playing ? "PAUSE" : "PLAY",
                        .symbol = playing ? "pause.fill" : "play.fill",
                        .label = playing ? "Pause" : "Play the part",
                        .id = "play"},
                       [m] { m->playOrPause(); }),
                button({.title = "LOOP",
                        .label = model->loopOn ? "Stop looping the part" : "Loop the part",
                        .id = "loop",
                        .lit = model->loopOn},
                       [m] { m->toggleLoop(); }),
                button({.title = "BACK TO NOW", .label = "Leave the part and hear what you play now", .id = "back"},
                       [m] { m->backToNow(); }),
                Spacer(0), zoomLabel, iconButton("minus.magnifyingglass", "Zoom out", [m] { m->zoomOut(); }),
                iconButton("plus.magnifyingglass", "Zoom in", [m] { m->zoomIn(); })});
    // Lit at all times as the row's main key. It works without a part too: the model then answers
    // with a hint instead of keeping.
    std::vector<View> parts{button(
        {.title = "KEEP THIS PART", .label = "Keep the part between START and END", .id = "keepPart", .lit = true},
        [m, ship = printsToShelf] { m->keepPart(ship.get()); })};
    // Both sends take their names from crateName and the model does nothing without it, so the
    // keys appear only when the host gives it.
    if (in.crateName) {
      parts.push_back(
          button({.title = "SEND TO T-8", .label = "Send the part's sound to T-8 on this device", .id = "toT8"},
                 [m] { m->sendPartToCrate(); }));
      parts.push_back(button({.title = "SEND TO LIBRARY",
                              .label = "Send the part's sound to your library, for P-3 on every device",
                              .id = "toLibrary"},
                             [m] { m->sendPartToLibrary(); }));
    }
    parts.push_back(Spacer(0));
    // Lit while the tape is paused, the reverse of reelsOn, so the unusual state is the one that
    // stands out.
    std::vector<View> tapeKeys{button({.title = model->reelsOn ? "PAUSE THE TAPE" : "START THE TAPE",
                                       .label = model->reelsOn ? "Pause the tape" : "Start the tape again",
                                       .id = "tape",
                                       .lit = !model->reelsOn},
                                      [m] { m->toggleTape(); })};
    if (in.sessionURL) {
      // Asked of the recording at every refresh, so the key turns back by itself when a recording
      // ends without a press.
      const bool rec = model->longRecording();
      tapeKeys.push_back(button({.title = rec ? "STOP THE LONG RECORDING" : "RECORD UP TO AN HOUR",
                                 .symbol = rec ? "stop.fill" : "circle.fill",
                                 .label = rec ? "Stop the long recording" : "Record everything from now, up to an hour",
                                 .id = "long",
                                 .tint = rec ? std::optional<Color>(theme.red) : std::nullopt},
                                [m] { m->toggleLongRecording(); }));
    }
    tapeKeys.push_back(Spacer(0));
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 8},
                  {transport, HStack({.alignment = VerticalAlignment::center, .spacing = 6}, std::move(parts)),
                   HStack({.alignment = VerticalAlignment::center, .spacing = 6}, std::move(tapeKeys))});
  }

  View shelfToggle() const {
    // Without shelfSend the flag would have no effect on a keep, so no toggle is shown.
    if (!model->inputs().shelfSend) return View();
    const bool on = printsToShelf.get();
    auto flag = printsToShelf;
    // Flips the value found at the press and not the one drawn, so a change made since the last
    // refresh is not undone.
    return Button([flag] { flag.set(!flag.get()); },
                  HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                         {Circle()
                              .fill(on ? theme.accent : theme.well)
                              .overlay(Circle().stroke(theme.hairline, 1))
                              .frame(7, 7),
                          mono("SEND EVERY KEPT RECORDING TO THE LIBRARY", 9, FontWeight::semibold, 1.2,
                               on ? theme.accentSoft : theme.inkFaint)
                              .lineLimit(1)
                              .minimumScaleFactor(0.7)})
                      .contentShape(Shape::rectangle()))
        .accessibilityLabel(on ? "Stop sending every kept recording to the library"
                               : "Send every kept recording to the library")
        .id("printsToShelf");
  }

  // Runs at every refresh, and so does the host's extra, which should therefore stay cheap and
  // hold no state of its own. Without an extra an empty view takes its place.
  View content() const {
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 10},
                  {header(), keepRow(), partLine(), strip(), handles(), controls(), shelfToggle(),
                   extra ? extra() : View()})
        .padding(14);
  }
};

}  // namespace

View TapeDeckView::body(Scope& scope) const {
  // A missing model is a mistake in the calling code, so it throws here before anything below uses
  // the pointer.
  if (!deck) throw std::logic_error("the tape deck needs its model");
  // Changes that the model announces with sendWillChange reach this view through here.
  scope.observe(deck);
  // Filled by position, so this list must follow the order of Deck's fields. The shelf flag is a
  // stored setting under the host's key, false until set.
  const Deck d{deck, theme, subtitle, extra, scope.setting<bool>(printsToShelfKey, false), scope.env<DismissKey>()};
  auto m = deck;
  // The head, the peaks and the playing flag are read from the ring, which is not observed here,
  // so the timeline is what keeps them moving on screen.
  return TimelineView(TimelineSchedule::periodic(scope.now(), kRefresh),
                      [d](const TimelineContext&) { return d.content(); })
      .onDisappear([m] { m->leave(); });
}

}  // namespace k72
