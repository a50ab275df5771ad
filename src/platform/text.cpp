/*
 * Converts between UTF-8, UTF-16LE bytes and wide strings of either width, putting U+FFFD for
 * anything that is not a valid scalar value instead of failing. Every wide input goes through
 * ForEachCodePoint, which joins surrogate pairs, and every wide output goes through AppendWide,
 * which splits them again when wchar_t is 16 bits. DecodeOne reads the UTF-8 side one sequence at
 * a time.
 */
#include "platform/text.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsValidScalar(char32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t c) {
  // Lone surrogates and values above 0x10FFFF are written as U+FFFD (EF BF BD).
  if (!IsValidScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Four bytes; e.g. U+1F600 becomes F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one sequence starting at text[i]; advances i past what it used.
char32_t DecodeOne(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    // E.g. C0 AF gives 0x2F, under the minimum 0x80, so it is replaced below.
    extra = 1, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte, or a lead of 0xF8 and above, uses up just that one byte.
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // A sequence cut off by the end of the text gives one replacement for everything it consumed.
    if (i >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return kReplacement;  // do not swallow it
    c = (c << 6) | (next & 0x3F);
    ++i;
  }
  // Overlong forms would let two spellings of one text compare unequal.
  if (c < min || !IsValidScalar(c)) return kReplacement;
  return c;
}

// wchar_t holds UTF-32 on Linux and UTF-16 on Windows: the code points of a
// wide text, and a code point appended to one, for either width.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

template <class Visit>
void ForEachCodePoint(std::wstring_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]) & (kWideIsUtf16 ? 0xFFFF : 0xFFFFFFFF);
    if (kWideIsUtf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // E.g. D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    visit(c);  // an unpaired surrogate stays one, for the caller to replace
  }
}

void AppendWide(std::wstring& out, char32_t c) {
  // Only a 16-bit wchar_t needs a pair; on Linux the code point is stored as one unit.
  if (kWideIsUtf16 && c > 0xFFFF) {
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&out](char32_t c) { AppendUtf8(out, c); });
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendWide(out, DecodeOne(text, i));
  return out;
}

std::size_t Utf16Length(std::wstring_view text) {
  std::size_t units = 0;
  // Invalid values count as one unit, since they become U+FFFD; valid ones above 0xFFFF count as
  // two.
  ForEachCodePoint(text, [&units](char32_t c) { units += c > 0xFFFF && IsValidScalar(c) ? 2 : 1; });
  return units;
}

std::wstring ToLower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = ToLower(c);
  return out;
}

std::string ToUtf16LeBytes(std::wstring_view text, Terminator terminator) {
  std::string out;
  auto unit = [&out](char32_t u) {
    // Low byte first: U+00E9 becomes E9 00.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  ForEachCodePoint(text, [&unit](char32_t c) {
    if (!IsValidScalar(c)) c = kReplacement;
    if (c > 0xFFFF) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  });
  // The terminator is one zero unit, that is two zero bytes.
  if (terminator == Terminator::With) unit(0);
  return out;
}

// bytes must hold 2 * units bytes; a high surrogate pairs only with a low one that follows inside
// that range.
std::wstring FromUtf16Le(const unsigned char* bytes, std::size_t units) {
  std::wstring out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendWide(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Any surrogate left unpaired, high or low, becomes U+FFFD.
    AppendWide(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  return out;
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
  if (suffix.size() > text.size()) return false;
  // Both sides are lowercased character by character and then compared exactly.
  return ToLower(text.substr(text.size() - suffix.size())) == ToLower(suffix);
}

}  // namespace platform
