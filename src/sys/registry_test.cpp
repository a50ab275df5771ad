// The product's registry values as both systems store them (Linux: the
// stand-in databases; Windows: the registry itself), hostile ones included.
#include "sys/registry.h"

#include <gtest/gtest.h>

#include "platform/registry_store.h"
#include "support/temp_env.h"

namespace sys {
namespace {

using platform::QueryRegistryValue;
using platform::RegistryValue;
using testing_support::TempEnv;

constexpr wchar_t kKey[] = L"Software\\Nebrix\\Nebrix.Disk.2";

RegistryValue Raw(std::uint32_t type, std::vector<std::uint8_t> bytes) { return RegistryValue{type, std::move(bytes)}; }

// A terminated string of a megabyte ('x' in UTF-16LE).
RegistryValue Huge() {
  // 1 << 20 bytes hold 524288 units. The loop stops before the final pair, leaving that pair as
  // the terminator, so the text is 512 * 1024 - 1 'x' characters.
  std::vector<std::uint8_t> bytes(1 << 20, 0);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 2) bytes[i] = 'x';
  return Raw(platform::kRegSz, std::move(bytes));
}

class RegistryTest : public ::testing::Test {
 protected:
  void Put(const wchar_t* name, const RegistryValue& value, RegistryRoot root = HKCU) {
    ASSERT_TRUE(platform::SetRegistryValue(root, kKey, name, value));
  }
  TempEnv env_;
};

// "/opt/Диск/disk" is 14 UTF-16 units. The raw value must be REG_SZ of 30 bytes, terminator
// included.
TEST_F(RegistryTest, StringsRoundTripAndKeepTheirBytes) {
  SetStringValue(kKey, L"SyncManPath", L"/opt/Диск/disk", HKCU);
  std::wstring out = L"preset";
  ASSERT_TRUE(GetStringValue(kKey, L"SyncManPath", out, HKCU));
  EXPECT_EQ(out, L"/opt/Диск/disk");
  const auto raw = QueryRegistryValue(HKCU, kKey, L"SyncManPath");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, platform::kRegSz);
  EXPECT_EQ(raw->data.size(), (14u + 1u) * 2u) << "UTF-16LE with its terminating zero";
}

// Key paths and value names match regardless of case. A write under another spelling replaces the
// data but keeps the name as first written.
TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCase) {
  SetStringValue(L"SOFTWARE\\nebrix\\NEBRIX.DISK.2", L"RootFodler", L"/home/u/Диск", HKCU);
  std::wstring out;
  EXPECT_TRUE(GetStringValue(kKey, L"rootfodler", out, HKCU));
  EXPECT_EQ(out, L"/home/u/Диск");
  SetStringValue(kKey, L"ROOTFODLER", L"second", HKCU);
  const auto values = platform::ListRegistryValues(HKCU, kKey);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 1u) << "one value, whatever the spelling";
  EXPECT_EQ((*values)[0].name, L"RootFodler") << "the first spelling stays";
}

TEST_F(RegistryTest, StringReadsFollowTheStoredBytes) {
  struct Case {
    const char* what;
    RegistryValue value;
    bool found;
    std::wstring text;
  };
  // Each row stores raw bytes and states whether GetStringValue accepts them and what text
  // results. "untouched" is the preset, so rejected rows must leave `out` unchanged.
  const Case cases[] = {
      {"zero bytes", Raw(platform::kRegSz, {}), false, L"untouched"},
      {"just a terminator", Raw(platform::kRegSz, {0, 0}), true, L""},
      {"odd size", Raw(platform::kRegSz, {'a', 0, 0}), false, L"untouched"},
      {"no terminator", Raw(platform::kRegSz, {'a', 0, 'b', 0}), false, L"untouched"},
      {"embedded zero", Raw(platform::kRegSz, {'a', 0, 0, 0, 'b', 0, 0, 0}), true, L"a"},
      {"expand string as stored", Raw(platform::kRegExpandSz, {'%', 0, 'X', 0, '%', 0, 0, 0}), true, L"%X%"},
      {"wrong type", Raw(platform::kRegBinary, {'a', 0, 0, 0}), false, L"untouched"},
      {"surrogate pair", Raw(platform::kRegSz, {0x3D, 0xD8, 0x00, 0xDE, 0, 0}), true, L"\U0001F600"},
      {"a megabyte of text", Huge(), true, std::wstring(512 * 1024 - 1, L'x')},
      {"a megabyte without its terminator", Raw(platform::kRegSz, std::vector<std::uint8_t>(1 << 20, 'x')), false,
       L"untouched"},
  };
  for (const Case& c : cases) {
    Put(L"Value", c.value);
    // The store keeps even malformed data exactly as given; only the reader judges it.
    EXPECT_EQ(QueryRegistryValue(HKCU, kKey, L"Value")->data.size(), c.value.data.size()) << "stored as given: " << c.what;
    std::wstring out = L"untouched";
    EXPECT_EQ(GetStringValue(kKey, L"Value", out, HKCU), c.found) << c.what;
    // Only the length is printed, because the megabyte row would flood the output.
    EXPECT_TRUE(out == c.text) << c.what << ": " << out.size() << " characters";
  }
}

TEST_F(RegistryTest, DwordReadsFollowTheStoredBytes) {
  struct Case {
    const char* what;
    RegistryValue value;
    bool found;
    std::uint32_t out;
  };
  const Case cases[] = {
      {"dword", Raw(platform::kRegDword, {0x78, 0x56, 0x34, 0x12}), true, 0x12345678},
      {"qword of 8 bytes", Raw(platform::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}), false, 0xAAAAAAAA},
      {"binary of 8 bytes", Raw(platform::kRegBinary, {1, 2, 3, 4, 5, 6, 7, 8}), false, 0xAAAAAAAA},
      // A short value of another type still lands in the preset out value.
      {"string of 2 bytes", Raw(platform::kRegSz, {0x31, 0x00}), false, 0xAAAA0031},
  };
  // `out` is preset to 0xAAAAAAAA so the test can see which bytes a read changed: all of them for
  // the DWORD, none for the 8-byte values, and the low two for the 2-byte string.
  for (const Case& c : cases) {
    Put(L"State", c.value);
    std::uint32_t out = 0xAAAAAAAA;
    EXPECT_EQ(GetDwordValue(kKey, L"State", out, HKCU), c.found) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
  SetDwordValue(kKey, L"State", 5, HKCU);
  EXPECT_EQ(QueryRegistryValue(HKCU, kKey, L"State")->data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST_F(RegistryTest, AbsentValuesLeaveTheOutputAlone) {
  std::wstring text = L"keep";
  std::uint32_t number = 7;
  // No HKLM database exists yet, so this covers reading from an absent file.
  EXPECT_FALSE(GetStringValue(kKey, L"Missing", text, HKLM)) << "no database yet";
  SetStringValue(kKey, L"Other", L"x", HKCU);
  EXPECT_FALSE(GetStringValue(kKey, L"Missing", text, HKCU));
  // A missing key fails the same way as a missing value in an existing key.
  EXPECT_FALSE(GetDwordValue(L"Software\\Nowhere", L"Missing", number, HKCU));
  EXPECT_EQ(text, L"keep");
  EXPECT_EQ(number, 7u);
}

// DeleteValue on a missing key creates that key and its parents, leaving the new key with no
// values.
TEST_F(RegistryTest, DeletingFromAMissingKeyLeavesAnEmptyKey) {
  EXPECT_FALSE(platform::RegistryKeyExists(HKCU, L"Software\\Nebrix\\Fresh"));
  DeleteValue(L"Software\\Nebrix\\Fresh", L"Nothing", HKCU);
  EXPECT_TRUE(platform::RegistryKeyExists(HKCU, L"software\\NEBRIX\\fresh"));
  EXPECT_TRUE(platform::RegistryKeyExists(HKCU, L"Software\\Nebrix")) << "parents exist too";
  EXPECT_TRUE(platform::ListRegistryValues(HKCU, L"Software\\Nebrix\\Fresh")->empty());
}

}  // namespace
}  // namespace sys
