// The book's strict JSON decoding, its numbering, the phone filter, plain text and the one-time load.
#include "src/manual/VantorManualBook.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "src/manual/VantorManualMarkup.h"

namespace k72 {

namespace {

using Json = nlohmann::json;

// Decoding throws this on any shape error; decode() turns it into "no book".
struct Unreadable {};

const Json& required(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw Unreadable{};
  return *it;
}

std::string text(const Json& value) {
  if (!value.is_string()) throw Unreadable{};
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return text(*it);
}

const Json& object(const Json& value) {
  if (!value.is_object()) throw Unreadable{};
  return value;
}

const Json& array(const Json& value) {
  if (!value.is_array()) throw Unreadable{};
  return value;
}

std::vector<std::string> paragraphs(const Json& value) {
  std::vector<std::string> out;
  for (const Json& p : array(value)) out.push_back(text(p));
  return out;
}

VantorManualBook::Entry entryFrom(const Json& value) {
  const Json& o = object(value);
  VantorManualBook::Entry e;
  e.id = text(required(o, "id"));
  e.title = text(required(o, "title"));
  e.body = paragraphs(required(o, "body"));
  e.where = optionalText(o, "where");
  return e;
}

VantorManualBook::Group groupFrom(const Json& value) {
  const Json& o = object(value);
  VantorManualBook::Group g;
  g.numeral = text(required(o, "numeral"));
  g.title = text(required(o, "title"));
  for (const Json& e : array(required(o, "entries"))) g.entries.push_back(entryFrom(e));
  return g;
}

VantorManualBook bookFrom(const Json& value) {
  const Json& o = object(value);
  VantorManualBook book;
  const Json& thesis = object(required(o, "thesis"));
  book.thesis.heading = text(required(thesis, "heading"));
  book.thesis.body = paragraphs(required(thesis, "body"));
  book.thesis.line = optionalText(thesis, "line");
  for (const Json& g : array(required(o, "groups"))) book.groups.push_back(groupFrom(g));
  book.colophon = optionalText(o, "colophon");
  return book;
}

// Whether `where` begins with "phone" in any letter case. No letter outside ASCII lower-cases to
// one of these five, so comparing the ASCII letters is the whole test.
bool isForPhones(const std::optional<std::string>& where) {
  static constexpr std::string_view phone = "phone";
  return where && fnd::asciiLowercased(std::string_view(*where).substr(0, phone.size())) == phone;
}

}  // namespace

std::string VantorManualBook::Entry::plainText() const {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i > 0) out += ' ';
    for (const VantorManualMarkup::Run& run : VantorManualMarkup::runs(body[i])) out += run.text;
  }
  return out;
}

VantorManualBook::Group VantorManualBook::Group::numbered(std::size_t groupIndex) const {
  Group g = *this;
  for (std::size_t e = 0; e < g.entries.size(); ++e)
    g.entries[e].n = std::to_string(groupIndex + 1) + "." + std::to_string(e + 1);
  return g;
}

VantorManualBook VantorManualBook::numbered() const {
  VantorManualBook book = *this;
  for (std::size_t g = 0; g < book.groups.size(); ++g) book.groups[g] = groups[g].numbered(g);
  return book;
}

VantorManualBook VantorManualBook::forThisPlatform() const {
  VantorManualBook book;
  book.thesis = thesis;
  book.colophon = colophon;
  for (const Group& group : groups) {
    Group kept{group.numeral, group.title, {}};
    for (const Entry& entry : group.entries)
      if (!isForPhones(entry.where)) kept.entries.push_back(entry);
    if (!kept.entries.empty()) book.groups.push_back(std::move(kept));
  }
  return book;
}

std::optional<VantorManualBook> VantorManualBook::decode(std::string_view json) {
  // Without exceptions: text that is not JSON (ill-formed UTF-8 included) comes back discarded.
  const Json value = Json::parse(json.begin(), json.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  try {
    return bookFrom(value);
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

VantorManualBook VantorManualBook::fallback() {
  VantorManualBook book;
  book.thesis.heading = "The book is missing";
  book.thesis.body = {"This build was made without its field manual."};
  return book;
}

VantorManualBook VantorManualBook::load(const std::vector<fnd::Bundle>& candidates) {
  for (const fnd::Bundle& bundle : candidates) {
    const auto url = bundle.url("FieldManual", "json");
    if (!url) continue;
    const auto bytes = fnd::readFile(*url, maxResourceBytes);
    if (!bytes) continue;
    auto book = decode(*bytes);
    if (!book) continue;
    return book->numbered().forThisPlatform();
  }
  return fallback();
}

VantorManualBook VantorManualBook::load() {
  // The product has one resource folder: the one beside its code, which is also the process's own
  // when the player runs. Asking it once is the same as asking it twice.
  return load({fnd::Bundle::main()});
}

const VantorManualBook& VantorManualBook::shared() {
  static const VantorManualBook book = load();
  return book;
}

}  // namespace k72
