// SPDX-License-Identifier: MIT
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstring>

namespace clockwren {
namespace {

// The one key these tests expect the portable registry to have, with PATH as its only value.
const std::string kMsinfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// A folder of stand-in programs for the search path.
class PortableRegistryTest : public ::testing::Test {
protected:
    // A program on POSIX is a file with its execute bit; on Windows, a file whose suffix is one of
    // PATHEXT's (the search adds the suffix to the name).
    QString addProgram(const QString& name, bool executable = true) {
#ifdef _WIN32
        // Without the suffix the file is not found as a program, which is how executable=false
        // works on Windows.
        const QString path = QDir(m_bin.path()).filePath(executable ? name + ".exe" : name);
#else
        const QString path = QDir(m_bin.path()).filePath(name);
#endif
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            perms |= QFile::ExeOwner;
        }
        f.setPermissions(perms);
        return path;
    }
    // The search path holds only the temporary folder, so programs installed on the test machine
    // cannot change a result. The order of the names is the order of preference that the tests
    // rely on.
    PortableRegistry registry() const {
        return PortableRegistry({"hardinfo", "kinfocenter", "cpu-x"}, {m_bin.path()});
    }

    // The value text as the About dialog reads it: cut at the first NUL.
    static long readPath(Registry& r, const std::string& key, const std::string& value, std::string& text,
                         std::uint32_t bufferSize = 1024) {
        // Goes through open, query and close in turn and returns the first failure, or success. On
        // failure text keeps what it held before.
        RegistryHandle h = 0;
        long result = r.open(kHkeyLocalMachine, key, kKeyRead, h);
        if (result == kRegistrySuccess) {
            std::array<unsigned char, 1024> buffer{};
            std::uint32_t type = 0;
            // On the way in this is the room offered, on the way out the bytes used including the
            // final NUL: a path of 20 bytes comes back as 21. bufferSize must not exceed the 1024
            // bytes of the array.
            std::uint32_t size = bufferSize;
            result = r.query(h, value, type, buffer.data(), size);
            if (result == kRegistrySuccess) {
                EXPECT_EQ(type, kRegistryText);
                text = reinterpret_cast<const char*>(buffer.data());
                EXPECT_EQ(size, text.size() + 1);
            }
            // Reached whether or not the query succeeded, but only for a handle that open has
            // given out.
            r.close(h);
        }
        return result;
    }

    QTemporaryDir m_bin;
};

// hardinfo comes first in the list but lacks its execute bit or suffix, so the search goes on to
// kinfocenter. cpu-x is runnable and was added earlier, yet loses because it stands later in the
// list: the order of installation does not count.
TEST_F(PortableRegistryTest, PathIsTheFirstInstalledProgramOfTheList) {
    addProgram("cpu-x");
    const QString kinfocenter = addProgram("kinfocenter");
    addProgram("hardinfo", /*executable=*/false);  // not a program until it can be run
    PortableRegistry r = registry();
    std::string text;
    ASSERT_EQ(readPath(r, kMsinfo, "PATH", text), kRegistrySuccess);
    EXPECT_EQ(QString::fromLocal8Bit(text.c_str()), kinfocenter);
    // Registry names do not depend on letter case.
    ASSERT_EQ(readPath(r, "software\\microsoft\\shared tools\\msinfo", "path", text), kRegistrySuccess);
    EXPECT_EQ(QString::fromLocal8Bit(text.c_str()), kinfocenter);
}

// A program is installed, so the lookups fail by their names alone: another key, another value
// under the right key, a subkey of the right key, and the right key under another root.
TEST_F(PortableRegistryTest, EverythingElseIsMissing) {
    addProgram("hardinfo");
    PortableRegistry r = registry();
    std::string text;
    EXPECT_EQ(readPath(r, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", text), kRegistryNotFound);
    EXPECT_EQ(readPath(r, kMsinfo, "MSINFO", text), kRegistryNotFound);
    EXPECT_EQ(readPath(r, kMsinfo + "\\Sub", "PATH", text), kRegistryNotFound);
    // Starts as a nonzero value, so the zero checked below can only come from the failed open.
    RegistryHandle h = 7;
    // Going through a signed 32-bit number makes the value negative, so a wider handle type gets
    // its upper bits set too.
    EXPECT_EQ(r.open(RegistryHandle(static_cast<std::int32_t>(0x80000001U)), kMsinfo, kKeyRead, h),
              kRegistryNotFound);  // HKEY_CURRENT_USER
    EXPECT_EQ(h, 0);
}

TEST_F(PortableRegistryTest, NoProgramInstalledMeansNoValue) {
    PortableRegistry r = registry();
    std::string text;
    EXPECT_EQ(readPath(r, kMsinfo, "PATH", text), kRegistryNotFound);
}

TEST_F(PortableRegistryTest, ValueLargerThanTheBufferDoesNotFit) {
    const QString path = addProgram("hardinfo");
    PortableRegistry r = registry();
    std::string text;
    // Counted in bytes of the local encoding, not in characters, plus one for the NUL. With needed
    // - 1 the path itself would fit but its NUL would not, and that must already be refused.
    const auto needed = static_cast<std::uint32_t>(path.toLocal8Bit().size() + 1);
    EXPECT_EQ(readPath(r, kMsinfo, "PATH", text, needed - 1), kRegistryMoreData);
    EXPECT_EQ(readPath(r, kMsinfo, "PATH", text, needed), kRegistrySuccess);
}

TEST(PortableRegistry, DefaultListHoldsRealSystemInformationPrograms) {
    const QStringList programs = PortableRegistry::defaultPrograms();
    EXPECT_TRUE(programs.contains("hardinfo"));
    EXPECT_TRUE(programs.contains("kinfocenter"));
}

}  // namespace
}  // namespace clockwren
