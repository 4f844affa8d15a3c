// The lamp's dot, text and outline in the colours of its three states.
#include "src/ui/guitar/MIDILamp.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

// Reduces the switch and the held notes to one state, from which body() derives the colours, the
// text and the accessibility value, so they cannot disagree. Off wins over held notes.
MIDILamp::State MIDILamp::state(bool isOn, bool held) {
  if (!isOn) return State::off;
  return held ? State::playing : State::listening;
}

std::string MIDILamp::accessibilityValue(State s) {
  switch (s) {
    case State::off:
      return "off";
    case State::listening:
      return "listening";
    case State::playing:
      return "playing";
  }
  // Reached only by a value outside the three enumerators.
  return "off";
}

View MIDILamp::body(Scope& scope) const {
  // Observing the lights ties the lamp's redraw to the held notes; without lights it can still
  // show off or listening, never playing.
  if (lights) scope.observe(lights);
  const bool held = lights && !lights->held.get().empty();
  const State s = state(on, held);
  const bool playing = s == State::playing;
  const Color dotFill = playing ? Palette::signalGreen : Palette::well;
  const Color dotLine = playing ? Palette::signalGreen : Palette::hairline;
  const Color glow = playing ? Palette::signalGreen.withOpacity(0.7) : Color::clear();
  const Color textColor = s == State::off ? Palette::inkFaint : (playing ? Palette::ink : Palette::inkDim);
  const Color outline = s == State::off ? Palette::hairline : Palette::accentDeep;

  View dot = Circle().fill(dotFill).overlay(Circle().stroke(dotLine, 1)).frame(6, 6).shadow(glow, 3);
  // The text tells only off from on; listening and playing share the outline and differ in the
  // dot, its glow and the text colour.
  View label = Text(s == State::off ? "MIDI OFF" : "MIDI")
                   .font(Font::monospaced(7, FontWeight::semibold))
                   .tracking(1.5)
                   .foregroundColor(textColor);
  return HStack({.alignment = VerticalAlignment::center, .spacing = 5}, {dot, label})
      .padding(Edges::horizontal, 8)
      .frame(std::nullopt, 22)
      .overlay(RoundedRectangle(5).stroke(outline, 1))
      .contentShape(RoundedRectangle(5))
      .onTapGesture([toggle = toggle] {
        // A lamp built without a toggle ignores the tap.
        if (toggle) toggle();
      })
      .accessibilityLabel("MIDI input")
      .accessibilityValue(accessibilityValue(s))
      .accessibilityButton();
}

}  // namespace k72
