#!/usr/bin/env python3
"""Writes the Windows resource script of the program and its icon file.

    windows_resources.py RESOURCES OUT_FOLDER VERSION ARCHITECTURE

RESOURCES holds the pictures: "1101.png" becomes RT_RCDATA 1101;
"icon-128-16.png" the 16-pixel image of icon group 128 (an .ico of PNG
images). The script (NebrixDiskSetup.rc) also carries the version
(VERSIONINFO, e.g. 3.0.5.2299) and the manifest (common controls 6, DPI
awareness, asInvoker) of the program's ARCHITECTURE (x86 or amd64).
"""
import os
import re
import struct
import sys


def write_icon(path, images):
    """An .ico of PNG images (Vista and later read them), smallest first."""
    images = sorted(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(path, "wb") as f:
        f.write(header + entries + data)


MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="Nebrix.Disk.Setup" version="{version}" processorArchitecture="{architecture}"/>
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security><requestedPrivileges><requestedExecutionLevel level="asInvoker" uiAccess="false"/></requestedPrivileges></security>
  </trustInfo>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>
    </windowsSettings>
  </application>
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
    <application>
      <supportedOS Id="{{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}}"/>
      <supportedOS Id="{{1f676c76-80e1-4239-95bb-83d0f6d0da78}}"/>
      <supportedOS Id="{{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}}"/>
      <supportedOS Id="{{35138b9a-5d96-4fbd-8e2d-a2440225f93a}}"/>
      <supportedOS Id="{{e2011457-1546-43c5-a5fe-008deee3d3f0}}"/>
    </application>
  </compatibility>
</assembly>
"""


def main(argv):
    resources, out, version, architecture = argv[1], argv[2], argv[3], argv[4]
    parts = [int(p) for p in version.split(".")]
    os.makedirs(out, exist_ok=True)
    pictures, icons = [], {}
    for name in sorted(os.listdir(resources)):
        m = re.fullmatch(r"icon-(\d+)-(\d+)\.png", name)
        if m:
            with open(os.path.join(resources, name), "rb") as f:
                icons.setdefault(int(m.group(1)), []).append((int(m.group(2)), f.read()))
        elif re.fullmatch(r"\d+\.png", name):
            pictures.append((int(name[:-4]), os.path.join(resources, name)))
    lines = ['#include <winver.h>', '']
    lines += [
        "1 VERSIONINFO",
        "FILEVERSION {0},{1},{2},{3}".format(*parts),
        "PRODUCTVERSION {0},{1},{2},{3}".format(*parts),
        "FILEFLAGSMASK 0x3fL", "FILEFLAGS 0x0L", "FILEOS VOS_NT_WINDOWS32", "FILETYPE VFT_APP", "FILESUBTYPE 0x0L",
        "BEGIN",
        '  BLOCK "StringFileInfo"', "  BEGIN", '    BLOCK "040904b0"', "    BEGIN",
        '      VALUE "CompanyName", "Nebrix"',
        '      VALUE "FileDescription", "Nebrix.Disk setup"',
        '      VALUE "FileVersion", "%s"' % version,
        '      VALUE "InternalName", "NebrixDiskSetup"',
        '      VALUE "OriginalFilename", "NebrixDiskSetup.exe"',
        '      VALUE "ProductName", "Nebrix.Disk"',
        '      VALUE "ProductVersion", "%s"' % version,
        "    END", "  END",
        '  BLOCK "VarFileInfo"', "  BEGIN", '    VALUE "Translation", 0x409, 1200', "  END",
        "END", "",
    ]
    for group, images in sorted(icons.items()):
        ico = os.path.join(out, "icon-%d.ico" % group)
        write_icon(ico, images)
        lines.append('%d ICON "%s"' % (group, ico))
    for ident, path in pictures:
        lines.append('%d RCDATA "%s"' % (ident, path))
    manifest = os.path.join(out, "NebrixDiskSetup.manifest")
    with open(manifest, "w", encoding="utf-8") as f:
        f.write(MANIFEST.format(version=version, architecture=architecture))
    lines.append('1 24 "%s"' % manifest)
    with open(os.path.join(out, "NebrixDiskSetup.rc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
