// The built-in texts of the four interface languages, by numeric id.
//
// Texts are UTF-8 constants. Addresses refer to the language's web hosts
// through the placeholders ${product}, ${legal}, ${account} and ${feedback},
// which the lookup fills in from the service configuration.
#pragma once

#include <span>

namespace strings {

struct StringEntry {
  int id;
  const char* text;
};

std::span<const StringEntry> EnglishStrings();
std::span<const StringEntry> RussianStrings();
std::span<const StringEntry> TurkishStrings();
std::span<const StringEntry> UkrainianStrings();

}  // namespace strings
