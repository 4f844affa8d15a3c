// Geometry readers: the content is built during layout, once the reader's size is known.
#include "platform/ui/GeometryReader.h"

#include "platform/ui/Runtime.h"

namespace ui {
namespace {

class GeometryElement final : public Element {
 public:
  GeometryElement(const BuildContext& ctx, std::function<View(const GeometryProxy&)> content)
      : Element(ctx),
        ctx_(ctx.child(std::uint64_t{0xC0}).inStack(std::nullopt)),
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
      // Built inside the component that built the reader, so a change read in the content reaches it.
      runtime().buildInside(owner_, [&] { buildChild(content_ ? content_(proxy) : View(), ctx_); });
      built_ = size;
    }
    Element& c = *children_.front();
    c.place(Rect({0, 0}, c.measure(ProposedSize::of(size))), ProposedSize::of(size));
  }

 private:
  BuildContext ctx_;
  std::function<View(const GeometryProxy&)> content_;
  std::uint64_t owner_;
  Size built_;
};

class GeometryNode final : public ViewNode {
 public:
  explicit GeometryNode(std::function<View(const GeometryProxy&)> content) : content_(std::move(content)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<GeometryElement>(ctx, content_);
  }

 private:
  std::function<View(const GeometryProxy&)> content_;
};

}  // namespace

View GeometryReader(std::function<View(const GeometryProxy&)> content) {
  return View(std::make_shared<GeometryNode>(std::move(content)));
}

}  // namespace ui
