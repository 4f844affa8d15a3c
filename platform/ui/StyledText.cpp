// Styled strings (runs split and merged by range) and the text view of one, with its link taps.
#include "platform/ui/StyledText.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/internal/InputElements.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Keeps a string as one text with attribute runs that cover it in order and without gaps, and
// shows it as a view whose links can be tapped. Appending and modifying both join neighbouring
// runs with equal attributes. The view's node colours links with the tint when it is built and
// adds a press gesture only if the text has a link; a press is then traced from its point to a
// character index and from there to the link of the run holding it.
StyledString& StyledString::append(std::string_view text, const TextAttributes& attributes) {
  if (text.empty()) return *this;
  if (!runs_.empty() && runs_.back().attributes == attributes) {
    runs_.back().length += text.size();
  } else {
    runs_.push_back({text_.size(), text.size(), attributes});
  }
  text_.append(text);
  return *this;
}

StyledString& StyledString::append(const StyledString& other) {
  // Going through the other append recomputes the run starts for this text and merges the runs at
  // the seam.
  for (const TextRun& r : other.runs_) append(std::string_view(other.text_).substr(r.start, r.length), r.attributes);
  return *this;
}

// Does nothing at a run's edge or outside the text. A run of 10 from 0, split at 4, becomes 0 to 4
// and 4 to 10.
void StyledString::splitAt(std::size_t at) {
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    TextRun& r = runs_[i];
    if (at <= r.start || at >= r.start + r.length) continue;
    // The tail is taken before the run is shortened, as it needs the old length. The insertion may
    // move the runs, so r must not be used after it.
    TextRun tail{at, r.start + r.length - at, r.attributes};
    r.length = at - r.start;
    runs_.insert(runs_.begin() + std::ptrdiff_t(i) + 1, tail);
    return;
  }
}

void StyledString::modify(std::size_t start, std::size_t length, const std::function<void(TextAttributes&)>& change) {
  start = std::min(start, text_.size());
  // Limits the length to what is left before adding, so a huge length cannot overflow: start 8 and
  // length 5 in a text of 10 give 8 to 10.
  std::size_t end = start + std::min(length, text_.size() - start);
  if (end <= start || !change) return;
  splitAt(start);
  splitAt(end);
  // After both splits no run crosses an end of the range, so each is either changed whole or left
  // alone.
  for (TextRun& r : runs_) {
    if (r.start >= start && r.start + r.length <= end) change(r.attributes);
  }
  // Neighbours left with equal attributes become one run again.
  std::vector<TextRun> merged;
  for (const TextRun& r : runs_) {
    if (!merged.empty() && merged.back().attributes == r.attributes) {
      merged.back().length += r.length;
    } else {
      merged.push_back(r);
    }
  }
  runs_ = std::move(merged);
}

// Runs with default attributes are left out, so the result may have gaps; the starts still count
// from the beginning of the full text.
std::vector<TextRun> StyledString::styledRuns() const {
  std::vector<TextRun> out;
  for (const TextRun& r : runs_) {
    if (!(r.attributes == TextAttributes{})) out.push_back(r);
  }
  return out;
}

std::string StyledString::linkAt(std::size_t index) const {
  for (const TextRun& r : runs_) {
    if (index >= r.start && index < r.start + r.length) return r.attributes.link;
  }
  return {};
}

namespace {

constexpr std::uint64_t kContent = 0xC0;

// Heard alongside every other gesture, so a drag that starts on a link still scrolls what holds the text.
// The press is a tap when it ends within the tap distance of where it began.
class LinkTextElement final : public GestureElement {
 public:
  LinkTextElement(const BuildContext& ctx, const View& text, StyledString string)
      : GestureElement(ctx, text, ctx.child(kContent)), string_(std::move(string)) {
    OpenURLAction open = ctx.environment().get<OpenURLKey>();
    Runtime* runtime = &ctx.runtime();
    std::uint64_t key = ctx.key();
    auto styled = std::make_shared<const StyledString>(string_);
    DragGesture press;
    // With no distance required, a press that does not move also ends as a drag and reaches
    // onEnded.
    press.minimumDistance = 0;
    press.onEnded = [key, open, runtime, styled](const DragValue& v) {
      if (!open || std::hypot(v.translation.x, v.translation.y) > kTapSlop) return;
      // The element is looked up by key when the press ends, because a rebuild may have replaced
      // it since the gesture was made.
      Element* self = runtime->element(key);
      if (!self || self->children().empty()) return;
      const TextLayout* layout = placedTextLayout(*self->children().front());
      if (!layout) return;
      std::optional<std::size_t> at = runtime->measurer().characterAt(*layout, v.location);
      if (!at) return;
      std::string link = styled->linkAt(*at);
      if (!link.empty()) open(link);
    };
    gesture_ = std::make_shared<const Gesture>(press);
  }
  std::shared_ptr<const Gesture> gesture() const override {
    return environment().get<IsEnabledKey>() ? gesture_ : nullptr;
  }
  bool simultaneous() const override { return true; }

 private:
  StyledString string_;
  std::shared_ptr<const Gesture> gesture_;
};

// Links without a colour of their own take the tint, where one is set.
class TintedTextNode final : public ViewNode {
 public:
  explicit TintedTextNode(StyledString string) : string_(std::move(string)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    std::vector<TextRun> runs = string_.styledRuns();
    if (const std::optional<Color>& tint = ctx.environment().get<TintKey>()) {
      for (TextRun& r : runs) {
        // Colours only the copied runs given to the text; a link with its own foreground keeps it.
        if (!r.attributes.link.empty() && !r.attributes.foreground) r.attributes.foreground = *tint;
      }
    }
    View text = ui::Text(string_.text(), std::move(runs));
    bool links = std::any_of(string_.runs().begin(), string_.runs().end(),
                             [](const TextRun& r) { return !r.attributes.link.empty(); });
    // The text is built under the same child context with or without the link element around it.
    if (!links) return text.build(ctx.child(kContent));
    return std::make_unique<LinkTextElement>(ctx, text, string_);
  }

 private:
  StyledString string_;
};

}  // namespace

View Text(const StyledString& text) { return View(std::make_shared<TintedTextNode>(text)); }

}  // namespace ui
