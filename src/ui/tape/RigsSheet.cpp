// The presets sheet: name field and SAVE, the saved and factory rigs, load, file and delete.
#include "src/ui/tape/RigsSheet.h"

#include <memory>

#include "platform/foundation/Text.h"
#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/tape/SheetFrame.h"

namespace k72 {

using namespace ui;

// Shows the saved and factory presets and lets the user save, load, file or delete them. Body
// takes the controller from the scope, reads its library and makes one lazy row per rig; each
// button calls back into the controller, and only the typed name is state of the sheet. A delete
// passes the library through without, which returns a copy in the same order minus every rig of
// exactly that name, and hands the copy back. An unknown name removes nothing.
std::vector<Rig> RigsSheet::without(const std::vector<Rig>& library, const std::string& name) {
  std::vector<Rig> out;
  for (const Rig& r : library)
    if (r.name != name) out.push_back(r);
  return out;
}

namespace {

View sectionLabel(const std::string& title) {
  return Text(title)
      .font(Font::monospaced(9, FontWeight::semibold))
      .tracking(2)
      .foregroundColor(Palette::inkFaint)
      .frame({.maxWidth = kInfinity, .alignment = Alignment::leading()})
      .padding(Edges::top, 6);
}

View rigRow(const std::shared_ptr<RigController>& ctl, const Rig& rig, bool user) {
  // Matched by name alone, so a saved and a factory rig that share the loaded name are both
  // highlighted.
  const bool current = rig.name == ctl->rig->name;
  std::vector<View> codes;
  // Codes follow the chain's order and skip pedals that are off: three pedals with the middle one
  // off show two codes.
  for (const PedalConfig& p : rig.chain)
    if (p.enabled)
      codes.push_back(Text(std::string(modelCode(p.kind)))
                          .font(Font::monospaced(7, FontWeight::medium))
                          .foregroundColor(Palette::inkDim));
  View label = HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                      {Text(rig.name)
                           .font(Font::monospaced(11, current ? FontWeight::semibold : FontWeight::medium))
                           .tracking(1)
                           .foregroundColor(current ? Palette::accent : Palette::ink)
                           .id("name"),
                       Spacer(), HStack({.alignment = VerticalAlignment::center, .spacing = 3}, std::move(codes))})
                   .padding(EdgeInsets{0, 12, 0, 12})
                   .frame({.maxWidth = kInfinity, .minHeight = 34, .maxHeight = 34})
                   .background(Palette::panel)
                   .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
                   .clipShape(Shape::roundedRectangle(6))
                   .contentShape(Shape::rectangle());
  // The button holds its own copy of the rig and a share of the controller, since both are needed
  // long after this function returns.
  std::vector<View> items{Button([ctl, rig] { ctl->apply(rig); }, label).id("load")};
  if (user) {
    items.push_back(IconTag{"icloud.and.arrow.up", Palette::inkDim, [ctl, rig] { ctl->fileRig(rig); }}.id("file"));
    items.push_back(IconTag{
        "trash", Palette::inkDim, [ctl, name = rig.name] {
          // The library is read when the button is pressed and not when the row is built, so a
          // delete works on the current list and keeps rigs saved in between.
          ctl->setUserLibrary(RigsSheet::without(ctl->userLibrary.get(), name));
        }}.id("delete"));
  }
  return HStack({.alignment = VerticalAlignment::center, .spacing = 8}, std::move(items));
}

}  // namespace

View RigsSheet::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const State<std::string> name = scope.state<std::string>("name", std::string());

  TextFieldOptions options;
  options.placeholder = "NAME THIS PRESET";
  options.placeholderFont = Font::monospaced(11, FontWeight::medium);
  options.placeholderColor = Palette::inkFaint;
  options.uppercaseTyping = true;
  View field = TextField(name.binding(), options)
                   .font(Font::monospaced(12, FontWeight::semibold))
                   .foregroundColor(Palette::ink)
                   .padding(EdgeInsets{0, 12, 0, 12})
                   .frame({.maxWidth = kInfinity, .minHeight = 34, .maxHeight = 34})
                   .background(Palette::well)
                   .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
                   .clipShape(Shape::roundedRectangle(6))
                   .id("field");
  View save = Tag{
      .label = "SAVE",
      .active = !name.get().empty(),
      .activeColor = Palette::accent,
      .enabled = true,
      .action = [ctl, name] {
        // The name as typed: the controller trims and upper-cases it and makes its file name safe itself.
        ctl->savePreset(name.get());
        // Cleared only after the controller has been given the name; the empty field also takes
        // the active look off SAVE.
        name.set(std::string());
      }}.id("save");

  std::vector<LazyItem> items;
  const auto& library = ctl->userLibrary.get();
  if (!library.empty()) {
    items.push_back({"section.saved", [] { return sectionLabel("SAVED"); }});
    // The prefix keeps ids apart when a saved rig has a factory rig's name. Each builder copies
    // its rig, so a row does not depend on the library staying as it is.
    for (const Rig& r : library) items.push_back({"saved." + r.name, [ctl, r] { return rigRow(ctl, r, true); }});
  }
  // The factory heading is added even with an empty library, while the saved heading appears only
  // with rigs under it.
  items.push_back({"section.factory", [] { return sectionLabel("FACTORY"); }});
  for (const Rig& r : Rig::factory())
    items.push_back({"factory." + r.name, [ctl, r] { return rigRow(ctl, r, false); }});

  // The name state starts empty and is filled with the loaded rig's name on appearing, so SAVE can
  // be pressed at once to store under that name.
  return sheetFrame("PRESETS", [ctl] { ctl->showRigs = false; },
                    {HStack({.alignment = VerticalAlignment::center, .spacing = 8}, {field, save}),
                     ScrollView(Axis::vertical, LazyVStack({.alignment = HorizontalAlignment::center, .spacing = 6},
                                                           std::move(items)))})
      .onAppear([ctl, name] { name.set(ctl->rig->name); });
}

}  // namespace k72
