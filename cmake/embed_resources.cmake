# Writes OUTPUT, a C++ file that holds every PNG of RESOURCES as a byte
# array with its id: "1101.png" is image 1101; "icon-128-16.png" is the
# 16-pixel image of icon group 128. Run by the build (cmake -P) whenever a
# picture changes.
file(GLOB pictures RELATIVE ${RESOURCES} ${RESOURCES}/*.png)
list(SORT pictures)
set(arrays "")
set(entries "")
foreach(name ${pictures})
  string(REGEX REPLACE "\\.png$" "" stem ${name})
  if(stem MATCHES "^icon-([0-9]+)-([0-9]+)$")
    set(id ${CMAKE_MATCH_1})
    set(size ${CMAKE_MATCH_2})
  elseif(stem MATCHES "^([0-9]+)$")
    set(id ${CMAKE_MATCH_1})
    set(size 0)
  else()
    message(FATAL_ERROR "resources/${name}: not an id or icon-GROUP-SIZE")
  endif()
  string(MAKE_C_IDENTIFIER "k_${stem}" symbol)
  file(READ ${RESOURCES}/${name} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char ${symbol}[] = {\n${bytes}};\n")
  string(APPEND entries "    {${id}, ${size}, ${symbol}, sizeof ${symbol}},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from resources/*.png by cmake/embed_resources.cmake.
#include \"ui/resource_table.h\"

namespace ui {
namespace {
${arrays}
}  // namespace

std::span<const ResourceEntry> ResourceEntries() {
  static constexpr ResourceEntry kEntries[] = {
${entries}  };
  return kEntries;
}

}  // namespace ui
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
