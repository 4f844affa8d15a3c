// Keyboard focus: the focused element, Tab order, key routing through handlers and shortcuts.
#include "platform/ui/Focus.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/internal/InputElements.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

namespace ui {
namespace {

// Routes key presses through the element tree and tracks which element holds the focus. Views with
// a shortcut or handler become KeyElement wrappers, which handleKey finds by walking up from the
// focused element for handlers and down the top layer for shortcuts. The focus is stored as a key
// and looked up again on use, so a rebuilt tree leaves no dangling pointer.
constexpr std::uint64_t kContent = 0xC0;

// Carries either a shortcut or a handler. matches and runShortcut read shortcut_ unchecked, so
// isShortcut must be true before they are called.
class KeyElement final : public WrapperElement {
 public:
  KeyElement(const BuildContext& ctx, const View& content, std::optional<KeyboardShortcut> shortcut,
             std::function<bool(const KeyEvent&)> handler)
      : WrapperElement(ctx, content, ctx.child(kContent)),
        shortcut_(std::move(shortcut)),
        handler_(std::move(handler)) {}

  bool isShortcut() const { return shortcut_.has_value(); }
  bool enabled() const { return environment().get<IsEnabledKey>(); }
  bool matches(const KeyEvent& e) const {
    const KeyboardShortcut& s = *shortcut_;
    if (e.key != s.key || e.modifiers != s.modifiers) return false;
    if (s.key != Key::character) return true;
    if (e.text.size() != s.character.size()) return false;
    // Letter case is ignored, so "F" matches a shortcut for "f", but modifiers were already
    // compared exactly: one declared without shift does not match an event that reports it.
    return std::equal(e.text.begin(), e.text.end(), s.character.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  }
  bool runShortcut() const {
    if (!shortcut_->action) return false;
    shortcut_->action();
    return true;
  }
  bool handle(const KeyEvent& e) const { return handler_ && handler_(e); }

 private:
  std::optional<KeyboardShortcut> shortcut_;
  std::function<bool(const KeyEvent&)> handler_;
};

class KeyNode final : public ViewNode {
 public:
  // Two constructors, so no empty optional is ever moved in: GCC 12 warns that a moved empty
  // optional's payload may be used uninitialized.
  KeyNode(View content, KeyboardShortcut shortcut) : content_(std::move(content)), shortcut_(std::move(shortcut)) {}
  KeyNode(View content, std::function<bool(const KeyEvent&)> handler)
      : content_(std::move(content)), handler_(std::move(handler)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<KeyElement>(ctx, content_, shortcut_, handler_);
  }

 private:
  View content_;
  std::optional<KeyboardShortcut> shortcut_;
  std::function<bool(const KeyEvent&)> handler_;
};

// Every element of `root`'s tree in order, parents before children.
void walk(Element* root, const std::function<void(Element*)>& visit) {
  if (!root) return;
  visit(root);
  for (const auto& c : root->children()) walk(c.get(), visit);
}

Element* topLayer(const Runtime& runtime) {
  std::vector<Element*> layers = runtime.layers();
  return layers.empty() ? nullptr : layers.back();
}

}  // namespace

View KeyboardShortcut::body(View content) const {
  return View(std::make_shared<KeyNode>(std::move(content), *this));
}

View OnKeyPress::body(View content) const {
  return View(std::make_shared<KeyNode>(std::move(content), handler));
}

FocusSystem::FocusSystem(Runtime& runtime) : runtime_(runtime), clipboard_(std::make_shared<MemoryClipboard>()) {}

std::optional<std::uint64_t> FocusSystem::focusedKey() const {
  if (!focused_) return std::nullopt;
  auto* e = dynamic_cast<FocusableElement*>(runtime_.element(*focused_));
  if (!e) return std::nullopt;
  return focused_;
}

void FocusSystem::moveTo(std::optional<std::uint64_t> key) {
  std::optional<std::uint64_t> previous = focusedKey();
  // Stored before the early return: when the focused element has left the tree, previous is empty,
  // and clearing must still drop the stale key. The callbacks below also see the new focus.
  focused_ = key;
  if (previous == key) return;
  if (previous) {
    if (auto* e = dynamic_cast<FocusableElement*>(runtime_.element(*previous))) e->focusChanged(false);
  }
  if (key) {
    if (auto* e = dynamic_cast<FocusableElement*>(runtime_.element(*key))) e->focusChanged(true);
  }
  runtime_.invalidate();
}

void FocusSystem::focus(std::uint64_t key) {
  auto* e = dynamic_cast<FocusableElement*>(runtime_.element(key));
  if (!e || !e->acceptsFocus()) return;
  moveTo(key);
}

void FocusSystem::clear() {
  if (focused_) moveTo(std::nullopt);
}

bool FocusSystem::moveFocus(bool forward) {
  std::vector<std::uint64_t> order;
  walk(topLayer(runtime_), [&](Element* e) {
    if (auto* f = dynamic_cast<FocusableElement*>(e); f && f->acceptsFocus()) order.push_back(f->key());
  });
  if (order.empty()) return false;
  std::optional<std::uint64_t> now = focusedKey();
  // A focus outside this layer, such as under a sheet, is not found and counts as none, so
  // movement starts at an end.
  auto it = now ? std::find(order.begin(), order.end(), *now) : order.end();
  std::size_t next;
  if (it == order.end()) {
    next = forward ? 0 : order.size() - 1;
  } else {
    std::size_t at = std::size_t(it - order.begin());
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero: of 3
    // views, back from 0 gives (0 + 3 - 1) % 3 = 2.
    next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
  }
  moveTo(order[next]);
  return true;
}

bool FocusSystem::handleKey(const KeyEvent& event) {
  std::optional<std::uint64_t> key = focusedKey();
  // Forgets a key whose element is gone, so a later element with the same key does not inherit the
  // focus.
  if (!key) focused_.reset();
  // A field under a sheet keeps its focus for when the sheet goes, but hears no keys meanwhile.
  Element* focused = key ? runtime_.element(*key) : nullptr;
  if (focused && focused->root() == topLayer(runtime_)) {
    // The static cast holds because focusedKey has just found this element to be focusable.
    if (static_cast<FocusableElement*>(focused)->handleKey(event)) return true;
    for (Element* e = focused->parent(); e; e = e->parent()) {
      auto* k = dynamic_cast<KeyElement*>(e);
      if (k && !k->isShortcut() && k->enabled() && k->handle(event)) return true;
    }
  } else {
    focused = nullptr;
  }
  // Returns even when nothing can take the focus, so a Tab that is not a command does not reach
  // the shortcuts.
  if (event.key == Key::tab && !event.isCommand()) {
    return moveFocus(!has(event.modifiers, KeyModifiers::shift));
  }
  KeyElement* shortcut = nullptr;
  walk(topLayer(runtime_), [&](Element* e) {
    auto* k = dynamic_cast<KeyElement*>(e);
    // walk cannot stop early, so the first match in tree order is kept. Its action waits until the
    // walk is over, as it may change the tree.
    if (!shortcut && k && k->isShortcut() && k->enabled() && k->matches(event)) shortcut = k;
  });
  if (shortcut && shortcut->runShortcut()) return true;
  if (event.key == Key::escape && focused) {
    clear();
    return true;
  }
  return false;
}

void FocusSystem::setClipboard(std::shared_ptr<Clipboard> clipboard) {
  // Null falls back to a new in-memory clipboard, so clipboard() has something to dereference.
  clipboard_ = clipboard ? std::move(clipboard) : std::make_shared<MemoryClipboard>();
}

FocusSystem& Runtime::focus() {
  if (!focus_) focus_ = std::make_shared<FocusSystem>(*this);
  return *focus_;
}

bool Runtime::handleKey(const KeyEvent& event) {
  // Updated before routing so the press meets current views, and again after to take in what it
  // changed.
  update();
  bool taken = focus().handleKey(event);
  update();
  return taken;
}

}  // namespace ui
