// Whether both earlier client generations ("1.0" and "2.0") are installed
// for the user and signed in to different accounts: then the new client
// replaces both, and the user is asked first.
#pragma once

#include <string>

namespace sys {

// The largest settings file that is read; a settings file is a few
// kilobytes.
inline constexpr std::size_t kMaximumSettingsFile = 1 << 20;

// The text of the element at `xmlPath` ("A/B/C" from the document root) of
// an XML file; empty when the file is missing or the path absent. A file that
// is not XML, not a regular file, larger than kMaximumSettingsFile or nested
// deeper than settings are, gives empty and the log line "Migration: Failed
// to read '<path>' from file '<file>' - <why>".
std::wstring ReadXmlValue(const std::wstring& file, const std::string& xmlPath);
// The same text as the file's bytes hold it.
std::string ReadXmlText(const std::wstring& file, const std::string& xmlPath);

bool IsVersion1Installed();
bool IsVersion2Installed();

// Both generations installed and their settings name two different,
// non-empty accounts.
bool IsMigrationConfirmationNeeded();

}  // namespace sys
