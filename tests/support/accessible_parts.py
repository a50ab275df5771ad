"""What a screen reader must find on each page of the wizard, for the tests
of both systems: the table of tests/fixtures/accessible_parts.json with its
strings taken from the program's own tables (src/strings/strings_*.cpp),
and the check of what a test read from the running wizard against it.

A test describes what it read as a list, in reading order, of
{"role": a role of the table or None, "name": ..., "value": ...,
 "parts": [the same for the links inside a text]}."""

import codecs
import json
import os
import re

SOURCE = os.environ.get("NEBRIX_SOURCE_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LINK = re.compile(r'<a href="([^"]*)">(.*?)</a>', re.S)


def strings(language):
    """The program's texts of LANGUAGE by number, as the C++ table spells them."""
    with open(os.path.join(SOURCE, "src", "strings", f"strings_{language}.cpp"), encoding="utf-8") as source:
        text = source.read()
    table = {}
    for entry in re.finditer(r'\{(\d+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}', text):
        literals = re.findall(r'"(?:[^"\\]|\\.)*"', entry.group(2))
        # Escapes are bytes of UTF-8, as C++ reads them.
        table[int(entry.group(1))] = b"".join(
            codecs.escape_decode(literal[1:-1].encode("utf-8"))[0] for literal in literals).decode("utf-8")
    return table


def table(page):
    with open(os.path.join(SOURCE, "tests", "fixtures", "accessible_parts.json"), encoding="utf-8") as parts:
        return json.load(parts)[page]


def said(text):
    """A text as it is heard: its blanks and line breaks are one pause."""
    return " ".join(text.split())


def plain(markup):
    return LINK.sub(lambda link: link.group(2), markup)


def address_pattern(href):
    """An address of the table as the program fills it in (${...} is the service's host)."""
    return ".*".join(re.escape(piece) for piece in re.split(r"\$\{[^}]*\}", href))


def expectations(page, language):
    texts = strings(language)
    wanted = []
    for entry in table(page):
        ids = entry.get("text")
        ids = [] if ids is None else ids if isinstance(ids, list) else [ids]
        names = [said(plain(texts[i])) for i in ids]
        links = [(said(name), address_pattern(href)) for i in ids[:1] for href, name in LINK.findall(texts[i])]
        wanted.append({"role": entry["role"], "names": names, "pattern": entry.get("pattern"),
                       "value": entry.get("value"), "links": links if entry.get("links") else None})
    return wanted


def matches(want, part):
    if part.get("role") != want["role"]:
        return False
    name = said(part.get("name") or "")
    if want["names"] and name not in want["names"]:
        return False
    if want["pattern"] and not re.fullmatch(want["pattern"], name):
        return False
    return not want["value"] or re.fullmatch(want["value"], part.get("value") or "") is not None


def problems(page, language, found):
    """What a reader would miss on PAGE: each line names the part of the table
    that was not found (in order) or was found without its links."""
    missing = []
    at = 0
    for want in expectations(page, language):
        index = next((i for i in range(at, len(found)) if matches(want, found[i])), None)
        if index is None:
            missing.append(f"no {want['role']} {want['names'] or want['pattern'] or want['value']} after part {at}")
            continue
        at = index + 1
        if want["links"] is not None:
            links = [(said(p.get("name") or ""), p.get("value") or "") for p in found[index].get("parts", [])
                     if p.get("role") == "link"]
            if len(links) != len(want["links"]) or not all(
                    name == wanted_name and re.fullmatch(pattern, value)
                    for (name, value), (wanted_name, pattern) in zip(links, want["links"])):
                missing.append(f"the links of {want['names'][0]!r}: {links}, wanted {want['links']}")
    return missing


def overview(found):
    """The parts read, one line each, for a failure's message."""
    return "\n".join(f"  {p.get('role')}: {said(p.get('name') or '')!r} {p.get('value') or ''}"
                     + "".join(f"\n    {q.get('role')}: {q.get('name')!r} {q.get('value')}" for q in p.get("parts", []))
                     for p in found)
