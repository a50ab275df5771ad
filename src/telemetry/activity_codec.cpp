#include "telemetry/activity_codec.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace telemetry::codec {
namespace {

constexpr std::string_view kSignature = "serialization::archive";
constexpr unsigned kLibraryVersion = 18;

// Reads the tokens as the Boost text archive does through an istream in
// the classic locale: numbers after white space, with a sign, stopping at
// the first character that is not a digit; a string as its length, one
// separating character of any kind, then exactly that many bytes.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  template <class T>
  std::optional<T> Number() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    bool negative = false;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) negative = text_[at_++] == '-';
    const std::size_t digits = at_;
    constexpr std::uint64_t kMaximum = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    bool overflow = false;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const unsigned digit = static_cast<unsigned>(text_[at_++] - '0');
      overflow = overflow || magnitude > (kMaximum - digit) / 10;
      magnitude = magnitude * 10 + digit;
    }
    if (at_ == digits || overflow) return std::nullopt;
    if constexpr (std::is_signed_v<T>) {
      const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
      if (magnitude > limit) return std::nullopt;
      // The negation in unsigned arithmetic, converted modulo 2^N: the
      // smallest value of T too.
      return negative ? static_cast<T>(std::uint64_t{0} - magnitude) : static_cast<T>(magnitude);
    } else {
      // A minus sign wraps, as strtoull does.
      if (magnitude > std::numeric_limits<T>::max()) return std::nullopt;
      const T value = static_cast<T>(magnitude);
      return negative ? static_cast<T>(-value) : value;
    }
  }

  std::optional<bool> Flag() {
    const auto value = Number<long>();
    if (!value || (*value != 0 && *value != 1)) return std::nullopt;
    return *value == 1;
  }

  std::optional<std::string> String() {
    const auto size = Number<std::size_t>();
    if (!size || at_ >= text_.size()) return std::nullopt;
    ++at_;  // the separator
    if (*size > text_.size() - at_) return std::nullopt;
    std::string value(text_.substr(at_, *size));
    at_ += *size;
    return value;
  }

  // A class's first appearance: its tracking flag and its version (not
  // judged). Nothing when unreadable.
  std::optional<bool> ClassInfo() {
    const auto tracked = Flag();
    if (!tracked || !Number<std::uint32_t>()) return std::nullopt;
    return tracked;
  }

  enum class Appearance { kBroken, kNew, kEarlier };

  // An object of a class the archive tracks is preceded by its object id:
  // an id below the count of tracked objects read so far names one of
  // them, and then no data follows (the reader leaves the object as
  // constructed).
  Appearance Object(bool tracked) {
    if (!tracked) return Appearance::kNew;
    const auto id = Number<std::uint32_t>();
    if (!id) return Appearance::kBroken;
    if (*id < trackedObjects_) return Appearance::kEarlier;
    ++trackedObjects_;
    return Appearance::kNew;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  std::string_view text_;
  std::size_t at_ = 0;
  std::uint64_t trackedObjects_ = 0;
};

std::optional<core_utils::activity_item> ReadItem(Reader& reader) {
  core_utils::activity_item item;
  auto name = reader.String();
  if (!name) return std::nullopt;
  const auto type = reader.Number<std::int32_t>();
  if (!type) return std::nullopt;
  const auto count = reader.Number<std::int32_t>();
  if (!count) return std::nullopt;
  auto value = reader.String();
  if (!value) return std::nullopt;
  return core_utils::activity_item{std::move(*name), *type, *count, std::move(*value)};
}

void AppendString(std::string& out, const std::string& text) {
  out += ' ';
  out += std::to_string(text.size());
  out += ' ';
  out += text;
}

}  // namespace

core_utils::telemetry_chunk Read(std::string_view text) {
  core_utils::telemetry_chunk chunk;
  Reader reader(text);
  const auto signature = reader.String();
  if (!signature || *signature != kSignature) return chunk;
  const auto version = reader.Number<std::uint16_t>();
  if (!version || *version > kLibraryVersion) return chunk;
  // The chunk, then the list it holds.
  const auto chunkTracked = reader.ClassInfo();
  if (!chunkTracked || reader.Object(*chunkTracked) != Reader::Appearance::kNew) return chunk;
  const auto listTracked = reader.ClassInfo();
  if (!listTracked || reader.Object(*listTracked) != Reader::Appearance::kNew) return chunk;
  const auto count = reader.Number<std::uint64_t>();
  if (!count) return chunk;
  if (*version > 3 && !reader.Number<std::uint32_t>()) return chunk;  // the item version
  std::vector<core_utils::activity_item> items;
  std::optional<bool> itemTracked;
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (i == 0 && !(itemTracked = reader.ClassInfo())) break;
    const Reader::Appearance appearance = reader.Object(*itemTracked);
    if (appearance == Reader::Appearance::kBroken) break;
    if (appearance == Reader::Appearance::kEarlier) {
      items.emplace_back();
      continue;
    }
    auto item = ReadItem(reader);
    if (!item) break;
    items.push_back(std::move(*item));
  }
  chunk.Adopt(items);
  return chunk;
}

std::string Write(const core_utils::telemetry_chunk& chunk) {
  const std::vector<core_utils::activity_item> items = chunk.List();
  std::string out = std::to_string(kSignature.size()) + ' ' + std::string(kSignature) + ' ' +
                    std::to_string(kLibraryVersion) + " 0 0 0 0 " + std::to_string(items.size()) + " 0";
  if (!items.empty()) out += " 0 0";
  for (const core_utils::activity_item& item : items) {
    AppendString(out, item.name);
    out += ' ' + std::to_string(item.type) + ' ' + std::to_string(item.count);
    AppendString(out, item.value);
  }
  return out + '\n';
}

}  // namespace telemetry::codec
