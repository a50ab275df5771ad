/*
 * Decides whether the user must confirm replacing two older client generations. A generation
 * counts as installed only when its per-user registry keys name an existing installer and a
 * non-empty uninstall command. The second generation also needs a client file of major version 2.
 * When both are installed, the account ids in their XML settings files are compared. ReadXmlText
 * limits size and nesting before parsing and turns every failure into an empty string.
 */
#include "sys/migration.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <stdexcept>

#include "diag_core/setup_log.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/version_info.h"
#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "sys/xml_nesting.h"

namespace sys {
namespace {

// Settings nest a few levels; the XML reader recurses once per level.
constexpr std::size_t kMaximumXmlDepth = 64;

constexpr wchar_t kVersion1Installer[] = L"Software\\Nebrix\\Nebrix.Disk.Installer3";
constexpr wchar_t kVersion2Key[] = L"Software\\Nebrix\\Nebrix.Disk.2";
constexpr wchar_t kVersion2Installer[] = L"Software\\Nebrix\\Nebrix.Disk.2.Installer3";

// All lookups here read the current user's hive.
bool StringValue(const wchar_t* key, const wchar_t* name, std::wstring& out) {
  return GetStringValueAt(key, name, out, HKCU);
}

bool Exists(const std::wstring& path) { return platform::PathExists(platform::ToUtf8(path)); }

}  // namespace

std::wstring ReadXmlValue(const std::wstring& file, const std::string& xmlPath) {
  return platform::FromUtf8(ReadXmlText(file, xmlPath));
}

std::string ReadXmlText(const std::wstring& file, const std::string& xmlPath) {
  const std::string path = platform::ToUtf8(file);
  // A missing file is an ordinary case: the result is empty and no log line is written.
  if (!platform::PathExists(path)) return {};
  try {
    const auto text = platform::ReadWholeFile(path, kMaximumSettingsFile);
    if (!text) throw std::runtime_error("not a regular file of at most 1 MiB");
    // Checked before parsing so that deep nesting cannot drive the recursive reader past
    // kMaximumXmlDepth levels.
    if (!XmlNestingWithin(*text, kMaximumXmlDepth)) throw std::runtime_error("nested deeper than settings are");
    boost::property_tree::ptree tree;
    std::istringstream stream(*text);
    boost::property_tree::read_xml(stream, tree);
    // '/' as the separator lets "A/B/C" name nested elements. An absent path gives the default ""
    // rather than throwing.
    return tree.get<std::string>(boost::property_tree::ptree::path_type(xmlPath, '/'), "");
  } catch (const std::exception& e) {
    diag::Log(L"Migration: Failed to read '%S' from file '%s' - %S", xmlPath, file, e.what());
    return {};
  }
}

bool IsVersion1Installed() {
  std::wstring installer, uninstall;
  if (!StringValue(kVersion1Installer, L"InstallerPath", installer) || !Exists(installer)) return false;
  return StringValue(kVersion1Installer, L"UninstallCommand", uninstall) && !uninstall.empty();
}

bool IsVersion2Installed() {
  std::wstring client, installer, uninstall;
  if (!StringValue(kVersion2Key, L"SyncManPath", client)) return false;
  const auto version = platform::GetFileVersion(platform::ToUtf8(client));
  // A client file without version information, or of another major version, means no second
  // generation.
  if (!version || version->major != 2) return false;
  if (!StringValue(kVersion2Installer, L"InstallerPath", installer) || !Exists(installer)) return false;
  return StringValue(kVersion2Installer, L"UninstallCommand", uninstall) && !uninstall.empty();
}

bool IsMigrationConfirmationNeeded() {
  if (!IsVersion1Installed() || !IsVersion2Installed()) return false;
  const std::wstring local = GetKnownFolder(platform::KnownFolder::LocalAppData, "APPDATA");
  // The identifiers as the files hold them: a decoding would make two
  // different byte strings that are not UTF-8 look alike.
  const std::string first = ReadXmlText(platform::JoinPath({local, L"Nebrix", L"Nebrix.Disk", L"config.xml"}), "Nebrix.Disk/User/Uid");
  const std::string second =
      ReadXmlText(platform::JoinPath({local, L"Nebrix", L"Nebrix.Disk.2", L"settings.xml"}),
                  "NebrixUploaderSettings/User/LastUserID");
  // An unreadable or empty id on either side means no confirmation.
  return !first.empty() && !second.empty() && first != second;
}

}  // namespace sys
