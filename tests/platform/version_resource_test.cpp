// SPDX-License-Identifier: MIT
// The program's version resource, as Explorer and the task manager read it. This test program
// carries the same resource as clockwren.exe and reads it back from its own file.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clockwren {
namespace {

// Loads the version block of the running executable and looks up its texts and its binary version
// numbers. SetUp() finds the module's path, asks for the block's size and fills m_block;
// VerQueryValueW then gives pointers into that buffer, so it must not change while they are in
// use. The texts are UTF-16 and pass through utf8Of() before they are compared.
std::string utf8Of(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the ending zero: "1.1.1" gives 6 bytes and a string of 5.
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

class VersionResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring self(32768, L'\0');
        self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        const DWORD size = GetFileVersionInfoSizeW(self.c_str(), nullptr);
        ASSERT_GT(size, 0U);
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), 0, size, m_block.data()));
    }
    std::string text(const std::wstring& name) const {
        void* value = nullptr;
        UINT length = 0;
        // This name must match the string block in the resource exactly; otherwise the lookup
        // fails and text() gives "<missing>".
        const std::wstring path = L"\\StringFileInfo\\041104B0\\" + name;
        if (!VerQueryValueW(m_block.data(), path.c_str(), &value, &length) || length == 0) {
            return "<missing>";
        }
        return utf8Of(static_cast<const wchar_t*>(value));
    }

    std::vector<char> m_block;
};

TEST_F(VersionResourceTest, NamesTheProgramItsDescriptionAndVersion) {
    EXPECT_EQ(text(L"FileDescription"), "出勤・退勤時間管理");
    EXPECT_EQ(text(L"FileVersion"), "1.01.0001");
    EXPECT_EQ(text(L"ProductVersion"), "1.1.1");
    EXPECT_EQ(text(L"ProductName"), "Clockwren");
    EXPECT_EQ(text(L"OriginalFilename"), "clockwren.exe");

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Two version parts share 32 bits, the first in the high half: 1.1 is 0x00010001, and 0.1
    // below is 0x00000001.
    EXPECT_EQ(fixed->dwFileVersionMS, (1U << 16) | 1U);  // 1.1
    EXPECT_EQ(fixed->dwFileVersionLS, (0U << 16) | 1U);  // .0.1: the revision
}

TEST(ProgramIcon, IsInTheResource) {
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
}

}  // namespace
}  // namespace clockwren
