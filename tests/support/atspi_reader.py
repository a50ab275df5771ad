#!/usr/bin/python3
"""Reads the running wizard as a screen reader on Linux does: over AT-SPI
(pyatspi), on the accessibility bus of the session in
DBUS_SESSION_BUS_ADDRESS.

  atspi_reader.py check PAGE LANGUAGE   what a reader hears, one part a line,
                                        and what it misses against the shared
                                        table (tests/support/accessible_parts.py);
                                        exit 1 when it misses anything
  atspi_reader.py focus                 the role and name of what has the
                                        keyboard focus (a link of a text too)
"""

import math
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessible_parts  # noqa: E402

ROLES = {"dialog": "dialog", "frame": "dialog", "label": "static text", "link": "link", "check box": "check box",
         "push button": "button", "progress bar": "progress bar", "image": "picture"}


def application(timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "NebrixDiskSetup" and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise SystemExit("no NebrixDiskSetup on the accessibility bus")


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def value_of(accessible):
    """A bar's value as its percentage, as the wizard's label shows it."""
    try:
        value = accessible.queryValue()
    except NotImplementedError:
        return ""
    if value.maximumValue <= value.minimumValue:
        return ""
    share = (value.currentValue - value.minimumValue) / (value.maximumValue - value.minimumValue)
    return f"{math.floor(share * 100 + 1e-9)}%"


def entry(accessible):
    role = ROLES.get(accessible.getRoleName())
    state = accessible.getState()
    # A bar's value is its percentage; a link's, where it leads (its description).
    value = value_of(accessible) if role == "progress bar" else accessible.description if role == "link" else ""
    return {"role": role, "name": accessible.name or "", "value": value or "",
            "focused": state.contains(pyatspi.STATE_FOCUSED), "parts": []}


def read(accessible, found):
    """The showing parts under ACCESSIBLE in reading order; links as parts of their text."""
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None or not showing(child):
            continue
        part = entry(child)
        if part["role"] == "link" and found and found[-1]["role"] == "static text":
            found[-1]["parts"].append(part)
            continue
        if part["role"]:
            found.append(part)
            # The links of a text are its children.
            for inner in range(child.childCount):
                link = child.getChildAtIndex(inner)
                if link is not None and link.getRoleName() == "link":
                    part["parts"].append(entry(link))
            if part["parts"]:
                continue
        read(child, found)
    return found


def windows():
    found = []
    for window in application():
        if window is not None and showing(window):
            found.append(entry(window))
            read(window, found)
    return found


def main():
    if sys.argv[1:2] == ["focus"]:
        for part in windows():
            # A link of a text before the text that holds it.
            for candidate in part["parts"] + [part]:
                if candidate["focused"] and candidate["role"] != "dialog":
                    print(f"{candidate['role']}\t{candidate['name']}")
                    return 0
        print("none\t")
        return 0
    page, language = sys.argv[2], sys.argv[3]
    found = windows()
    print(accessible_parts.overview(found))
    missing = accessible_parts.problems(page, language, found)
    for line in missing:
        print("missing:", line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
