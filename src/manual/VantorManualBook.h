// The field manual's book: an opening, numbered chapters of entries and a closing line, read once per
// process from the bundle resource "FieldManual.json", with a one-page fallback when it cannot be read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Paths.h"

namespace k72 {

struct VantorManualBook {
  struct Thesis {
    std::string heading;
    std::vector<std::string> body;  // paragraphs in the manual's markup
    std::optional<std::string> line;
  };

  struct Entry {
    std::string id;  // the target of in-book links and the key of the entry's figure
    std::string title;
    std::vector<std::string> body;
    std::optional<std::string> where;  // where the thing described is found
    std::string n;                     // "group.entry", counted from 1; set by numbered(), never read

    // The body's visible words without markup: each paragraph's runs joined with nothing between
    // (labels as written, links as their shown words), paragraphs joined with one space.
    std::string plainText() const;
  };

  struct Group {
    std::string numeral;  // shown as written; also the group's identity
    std::string title;
    std::vector<Entry> entries;

    // A copy whose entries are numbered for the group at `groupIndex` (counted from 0).
    Group numbered(std::size_t groupIndex) const;
  };

  Thesis thesis;
  std::vector<Group> groups;
  std::optional<std::string> colophon;

  // The largest resource read; a bigger file counts as unreadable.
  static constexpr std::size_t maxResourceBytes = 1 << 20;

  // The book of this process: loaded on first use (thread-safe) and kept unchanged.
  static const VantorManualBook& shared();

  // The book from the product's resources, numbered and without the entries meant for phones; the
  // fallback when no candidate gives one. Never fails.
  static VantorManualBook load();
  // The same over the given candidate bundles, tried in order.
  static VantorManualBook load(const std::vector<fnd::Bundle>& candidates);

  // The book in the JSON bytes, decoded strictly: a missing required key, a value of the wrong type or
  // text that is not JSON gives nothing. Unknown keys are ignored; null counts as absent for the
  // optional keys. The result is not numbered.
  static std::optional<VantorManualBook> decode(std::string_view json);

  // "The book is missing": one paragraph, no groups.
  static VantorManualBook fallback();

  // A copy in which every entry carries its number.
  VantorManualBook numbered() const;
  // A copy without the entries whose `where` begins with "phone" in any letter case, and without the
  // groups this leaves empty. Numbers are kept, so a dropped entry leaves a gap.
  VantorManualBook forThisPlatform() const;
};

}  // namespace k72
