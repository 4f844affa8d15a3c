// The field manual's inline markup: {{LABEL}}, [[target|shown text]] and **strong**, scanned into runs,
// and the display pieces of a paragraph with the ranges a search text marks in them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72 {

struct VantorManualMarkup {
  // The scheme of in-book links: "vantormanual://" followed by an entry id.
  static constexpr std::string_view linkScheme = "vantormanual";

  // One piece of a paragraph. `text` is a text run's words, a label's name, a link's shown words or a
  // strong run's words; `target` is only used by links (the id of the entry linked to).
  struct Run {
    enum class Kind { text, label, link, strong };
    Kind kind = Kind::text;
    std::string text;
    std::string target;

    bool operator==(const Run&) const = default;
  };

  // What a paragraph shows: labels upper-cased, links reduced to their shown words. `url` is set only
  // for a link whose target makes an in-book address (no ":" in it, and a valid address).
  struct Piece {
    Run::Kind kind = Run::Kind::text;
    std::string text;
    std::optional<std::string> url;

    bool operator==(const Piece&) const = default;
  };

  // A stretch of the joined pieces' text, in bytes of UTF-8 from the start of the first piece.
  struct Range {
    std::size_t start = 0;
    std::size_t length = 0;

    bool operator==(const Range&) const = default;
  };

  struct Styled {
    std::vector<Piece> pieces;
    std::vector<Range> marks;  // every occurrence of the needle, leftmost first, never overlapping
  };

  // The paragraph's runs in order. Marks are found left to right, never nest, and the first of label,
  // link and strong that fits at a position wins. A label, strong text or a link's shown words never
  // span a line break; unclosed or malformed marks stay in text runs. Runs in time linear in the length.
  static std::vector<Run> runs(std::string_view paragraph);

  // The paragraph as display pieces, with every occurrence of `needle` (compared without regard to
  // letter case) marked across the joined pieces; an empty needle marks nothing.
  static Styled attributed(std::string_view paragraph, std::string_view needle);

  // The in-book address of an entry id: nothing when the id holds ":" (a web address is never made a
  // link) or cannot be the host of an address.
  static std::optional<std::string> bookURL(std::string_view target);

  // Whether `id` can stand as the host of an in-book address: one or more letters, digits, "-", "_",
  // "." or "~" (nothing that a URL would have to escape or that would end its host).
  static bool isValidHost(std::string_view id);

  // Every occurrence of `needle` in `text`, leftmost first, without overlaps, letter case ignored; in
  // bytes of `text`.
  static std::vector<Range> find(std::string_view text, std::string_view needle);

  // Whether `text` contains `needle`, letter case ignored. The empty needle is contained in anything.
  static bool contains(std::string_view text, std::string_view needle);
};

}  // namespace k72
