// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "record/file_ops.h"

namespace clockwren::testing {

// The system's file operations, every call passed on: a test derives from it and overrides only
// the calls it watches or fails.
class PassThroughFileOps : public FileOps {
public:
    // Hands each call with its arguments unchanged to the object SystemFileOps() returns and gives
    // back that object's result, so handles, sizes and codes are the real ones. Out-parameters are
    // filled by the real call; an override that fails a call without passing it on has to decide
    // itself what they hold. An override lets a call through by calling this class's version or
    // m_real.
    int open(const std::filesystem::path& file, Access access, Handle& handle) override {
        return m_real.open(file, access, handle);
    }
    int close(Handle handle) override { return m_real.close(handle); }
    int fstat(Handle handle, Info& info) override { return m_real.fstat(handle, info); }
    int stat(const std::filesystem::path& file, Info& info) override { return m_real.stat(file, info); }
    int read(Handle handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
        return m_real.read(handle, offset, buffer, size, got);
    }
    int write(Handle handle, const char* data, std::size_t size, std::size_t& written) override {
        return m_real.write(handle, data, size, written);
    }
    int fsync(Handle handle) override { return m_real.fsync(handle); }
    int truncate(Handle handle, std::uint64_t size) override { return m_real.truncate(handle, size); }
    int lock(Handle handle) override { return m_real.lock(handle); }
    int unlock(Handle handle) override { return m_real.unlock(handle); }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return m_real.rename(from, to);
    }
    int remove(const std::filesystem::path& file) override { return m_real.remove(file); }
    int syncFolder(const std::filesystem::path& folder) override { return m_real.syncFolder(folder); }
    int lockFolder(const std::filesystem::path& folder, Handle& handle) override {
        return m_real.lockFolder(folder, handle);
    }
    // A code that an override made up is put into words here as well, as if the system had
    // returned it.
    std::string reason(int code) const override { return m_real.reason(code); }

protected:
    // Bound when the object is made and not owned. The calls above go straight to it, so
    // overriding one of them does not change what the others do.
    FileOps& m_real = SystemFileOps();
};

}  // namespace clockwren::testing
