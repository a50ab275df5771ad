#!/usr/bin/env python3
"""Writes the C++ file that compiles a service configuration into the
program: the INI text (without its comments, which are for the person
editing it) and the PEM files its [trust] section names (a name relative
to the INI file's folder, or absolute), so that the program reads no trust
file at run time.

    builtin_service_config.py CONFIG.ini OUTPUT.cpp

Prints the files it read, one per line (the build runs again when one
changes). The file is written only when its text changes. A trust file
that cannot be read fails the build, naming the key.
"""
import os
import sys

DELIMITER = "NXCFG"


def strip_comment(line):
    """Text after ";" or "#" that starts the line or follows a blank is a
    comment, as the program's own reader has it."""
    for i, c in enumerate(line):
        if c in ";#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


def trust_files(text):
    """{key: value} of the [trust] section."""
    section, found = None, {}
    for line in text.splitlines():
        line = strip_comment(line).strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].strip()
        elif section == "trust" and "=" in line:
            key, value = line.split("=", 1)
            found[key.strip()] = value.strip()
    return found


def literal(text, what):
    if f'){DELIMITER}"' in text:
        sys.exit(f"builtin_service_config: {what} holds the text ){DELIMITER}\"")
    return f'R"{DELIMITER}({text}){DELIMITER}"'


def main(config, output):
    with open(config, encoding="utf-8") as f:
        text = f.read()
    # One line for each line, so that a message's line number still fits.
    text = "".join(strip_comment(line).rstrip() + "\n" for line in text.splitlines())
    folder = os.path.dirname(os.path.abspath(config))
    read = [os.path.abspath(config)]
    files = []
    for key, name in sorted(trust_files(text).items()):
        if not name:
            continue
        path = name if os.path.isabs(name) else os.path.join(folder, name)
        try:
            with open(path, encoding="ascii") as f:
                files.append((name, f.read()))
        except (OSError, UnicodeDecodeError) as e:
            sys.exit(f"builtin_service_config: {config}: [trust] {key} names {path}, which cannot be read ({e})")
        read.append(os.path.abspath(path))
    entries = "".join(f"      {{{literal(name, 'a file name')}, {literal(pem, name)}}},\n" for name, pem in files)
    source = f"""// Written by cmake/builtin_service_config.py from {os.path.basename(config)}; edit that file instead.
#include "app/service_config.h"

#include <utility>

namespace app {{

std::string_view BuiltInServiceConfigText() {{
  static constexpr char kText[] = {literal(text, config)};
  return std::string_view(kText, sizeof kText - 1);
}}

std::optional<std::string_view> BuiltInTrustFile(std::string_view name) {{
  static constexpr std::pair<std::string_view, std::string_view> kFiles[] = {{
{entries}      {{"", ""}},
  }};
  for (const auto& [fileName, text] : kFiles) {{
    if (!fileName.empty() && fileName == name) return text;
  }}
  return std::nullopt;
}}

}}  // namespace app
"""
    try:
        with open(output, encoding="utf-8") as f:
            unchanged = f.read() == source
    except OSError:
        unchanged = False
    if not unchanged:
        with open(output, "w", encoding="utf-8") as f:
            f.write(source)
    print("\n".join(read))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
