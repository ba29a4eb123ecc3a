// SPDX-License-Identifier: MIT
// The registry layer against the real registry: values this test writes under a scratch key of
// HKEY_CURRENT_USER, read back through SystemRegistry(); the key is removed again.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/registry.h"

namespace clockwren {
namespace {

// Writes values with the Windows API and reads them back through the object from SystemRegistry().
// SetUp() creates the key and both tests reach it through m_keyName; TearDown() deletes it and
// checks that it is gone. In query() the size is the buffer's room on entry and the value's size
// on return, so it has to be set again between calls. The root key 0x80000001 passes through a
// signed 32-bit cast and becomes -2147483647.
const RegistryHandle kHkeyCurrentUser = static_cast<std::int32_t>(0x80000001U);

class WindowsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time on separate keys.
        m_keyName = "Software\\Clockwren test " + std::to_string(GetCurrentProcessId());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, m_keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string path = "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\MSINFO32.EXE";
        const DWORD number = 0x12345678;
        ASSERT_EQ(RegSetValueExA(key, "PATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                 static_cast<DWORD>(path.size() + 1)),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                 sizeof number),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, m_keyName.c_str()), ERROR_SUCCESS);
        HKEY gone = nullptr;
        // Opening must fail now, which shows that the key itself went and not just its values.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, m_keyName.c_str(), 0, KEY_READ, &gone),
                  ERROR_FILE_NOT_FOUND);
    }

    std::string m_keyName;
};

TEST_F(WindowsRegistryTest, ReadsTextAndNumberValuesItWasGiven) {
    const auto registry = SystemRegistry();
    RegistryHandle key = 0;
    // The About dialog's access mask: read control and the six key rights.
    ASSERT_EQ(registry->open(kHkeyCurrentUser, m_keyName, 0x2003F, key), kRegistrySuccess);
    ASSERT_NE(key, 0);

    std::array<unsigned char, 1024> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = buffer.size();
    ASSERT_EQ(registry->query(key, "path", type, buffer.data(), size), kRegistrySuccess);  // any letter case
    // Reads up to the first zero byte; the size check below then shows that exactly one more byte,
    // the ending zero, was counted.
    const std::string text(reinterpret_cast<const char*>(buffer.data()));
    EXPECT_EQ(type, kRegistryText);
    EXPECT_EQ(text, "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\MSINFO32.EXE");
    EXPECT_EQ(size, text.size() + 1);
    std::cout << "read PATH (type " << type << ", " << size << " bytes): " << text << "\n";

    // The last query left the text's length in size, so the full 1024 bytes are set again.
    size = buffer.size();
    ASSERT_EQ(registry->query(key, "Number", type, buffer.data(), size), kRegistrySuccess);
    std::uint32_t number = 0;
    // Copied, not read through a cast pointer, since a byte buffer need not be aligned for a
    // 32-bit number.
    std::memcpy(&number, buffer.data(), sizeof number);
    EXPECT_EQ(type, kRegistryNumber);
    EXPECT_EQ(size, 4U);
    EXPECT_EQ(number, 0x12345678U);
    std::cout << "read Number (type " << type << ", " << size << " bytes): 0x" << std::hex << number << "\n";

    // Too small a buffer: the value does not fit, and its size comes back.
    size = static_cast<std::uint32_t>(text.size());
    EXPECT_EQ(registry->query(key, "PATH", type, buffer.data(), size), kRegistryMoreData);
    EXPECT_EQ(size, text.size() + 1);

    EXPECT_EQ(registry->query(key, "Missing", type, buffer.data(), size), kRegistryNotFound);
    registry->close(key);
}

TEST_F(WindowsRegistryTest, MissingKeyFailsToOpen) {
    const auto registry = SystemRegistry();
    // Starts at 7 so that the 0 checked below must come from the failed open().
    RegistryHandle key = 7;
    EXPECT_EQ(registry->open(kHkeyCurrentUser, m_keyName + "\\Missing", kKeyRead, key), kRegistryNotFound);
    EXPECT_EQ(key, 0);
}

}  // namespace
}  // namespace clockwren
