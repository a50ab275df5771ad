// Writes a setup tag into a copy of this program, as the distribution
// server does for every download (tools/nxtag is the command for it).
//
// A signed Windows program keeps its Authenticode signature valid: the tag
// block goes inside the certificate table, after the signature, where
// unauthenticated data goes (the signature's hash covers neither the table
// nor its size in the header). The last WIN_CERTIFICATE's length and the
// security directory's size grow by the block padded to 8 bytes, and the
// header's checksum is computed again. Any other file (an unsigned program,
// an ELF file) gets the block appended. The tag reader takes the last block
// of the file either way.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace setup {

// Why a file could not be tagged.
class TagError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tagged image. Throws TagError for a Windows program whose headers or
// certificate table are malformed or do not end the file (data after the
// signature, which a tag after it would not make valid again).
std::string TagProgram(std::string image, std::string_view json);

}  // namespace setup
