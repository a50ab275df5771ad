// Standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks).
#pragma once

#include <optional>
#include <string>

namespace trust {

std::string Base64(const std::string& bytes);

// Nothing for a text that is not Base64 of this form.
std::optional<std::string> FromBase64(const std::string& text);

}  // namespace trust
