// Geometry readers: the content is built during layout, once the reader's size is known.
#include "platform/ui/GeometryReader.h"

#include "platform/ui/Runtime.h"
#include "platform/ui/internal/Element.h"

#include <cstring>

namespace ui {
namespace {

constexpr std::uint64_t kContent = 0xC0;  // key segment of the content

// The proxy's numbers folded into one fingerprint: the content is made again when any of them changes.
std::uint64_t fingerprint(const GeometryProxy& p) {
  std::uint64_t h = 0x6E0;
  for (double v : {p.size.width, p.size.height, p.frameInWindow.origin.x, p.frameInWindow.origin.y,
                   p.frameInWindow.size.width, p.frameInWindow.size.height}) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    h = mixKey(h, b);
  }
  return h;
}

class GeometryElement final : public Element {
 public:
  GeometryElement(const BuildContext& ctx, const ViewNode& node, std::function<View(const GeometryProxy&)> content)
      : Element(ctx),
        ctx_(ctx.inStack(std::nullopt)),
        node_(node.shared_from_this()),
        content_(std::move(content)),
        owner_(ctx.runtime().currentRecord()) {}

 protected:
  Size sizeThatFits(const ProposedSize& p) override { return {p.width.value_or(10), p.height.value_or(10)}; }
  void placeChildren(Size size) override {
    if (children_.empty() || built_ != size) {
      children_.clear();
      GeometryProxy proxy;
      proxy.size = size;
      proxy.frameInWindow = Rect(transformToRoot().apply(Point{0, 0}), size);
      // Built inside the component that built the reader, so a change read in the content reaches it. The
      // content is recorded like a component's body: made again only when the reader's node, its proxy or
      // something the content read changed, so an update inside it (a timeline's tick) rebuilds that part
      // alone instead of everything the reader holds.
      runtime().buildInside(owner_, [&] {
        addChild(buildRecorded(
            ctx_, *node_, kContent, [&] { return content_ ? content_(proxy) : View(); }, fingerprint(proxy)));
      });
      built_ = size;
    }
    Element& c = *children_.front();
    c.place(Rect({0, 0}, c.measure(ProposedSize::of(size))), ProposedSize::of(size));
  }

 private:
  BuildContext ctx_;
  std::shared_ptr<const ViewNode> node_;
  std::function<View(const GeometryProxy&)> content_;
  std::uint64_t owner_;
  Size built_;
};

class GeometryNode final : public ViewNode {
 public:
  explicit GeometryNode(std::function<View(const GeometryProxy&)> content) : content_(std::move(content)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<GeometryElement>(ctx, *this, content_);
  }

 private:
  std::function<View(const GeometryProxy&)> content_;
};

}  // namespace

View GeometryReader(std::function<View(const GeometryProxy&)> content) {
  return View(std::make_shared<GeometryNode>(std::move(content)));
}

}  // namespace ui
