// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "record/file_ops.h"

namespace clockwren::testing {

// The system's file operations on a real file, with chosen calls made to fail: the n-th call of a
// kind returns a chosen code, or a write puts in only its first bytes. Every call is logged, so a
// test can also tell that one was made at all.
class FaultyFileOps : public FileOps {
public:
    enum class Call {
        Open,
        Close,
        Fstat,
        Stat,
        Read,
        Write,
        Fsync,
        Truncate,
        Lock,
        Unlock,
        Rename,
        Remove,
        SyncFolder,
        LockFolder
    };

    struct Fault {
        Call call;
        int nth = 1;  // which call of that kind, from 1
        int code = 0;
        // For a write: the bytes that really go in before it returns (with code 0: a short write).
        std::optional<std::size_t> bytes = std::nullopt;
    };

    explicit FaultyFileOps(std::vector<Fault> faults = {}) : m_faults(std::move(faults)) {}

    const std::vector<Call>& calls() const { return m_calls; }
    // The folders syncFolder was asked for, in order.
    const std::vector<std::filesystem::path>& syncedFolders() const { return m_syncedFolders; }
    int count(Call call) const {
        const auto it = m_counts.find(call);
        return it == m_counts.end() ? 0 : it->second;
    }

    int open(const std::filesystem::path& file, Access access, Handle& handle) override {
        if (const Fault* f = next(Call::Open)) {
            return f->code;
        }
        return m_real.open(file, access, handle);
    }
    int close(Handle handle) override {
        const int real = m_real.close(handle);
        const Fault* f = next(Call::Close);
        return f != nullptr ? f->code : real;
    }
    int fstat(Handle handle, Info& info) override {
        if (const Fault* f = next(Call::Fstat)) {
            return f->code;
        }
        return m_real.fstat(handle, info);
    }
    int stat(const std::filesystem::path& file, Info& info) override {
        if (const Fault* f = next(Call::Stat)) {
            return f->code;
        }
        return m_real.stat(file, info);
    }
    int read(Handle handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
        if (const Fault* f = next(Call::Read)) {
            return f->code;
        }
        return m_real.read(handle, offset, buffer, size, got);
    }
    int write(Handle handle, const char* data, std::size_t size, std::size_t& written) override {
        const Fault* f = next(Call::Write);
        if (f == nullptr) {
            return m_real.write(handle, data, size, written);
        }
        written = 0;
        if (f->bytes && *f->bytes > 0) {
            if (const int code = m_real.write(handle, data, std::min(*f->bytes, size), written); code != 0) {
                return code;
            }
        }
        return f->code;
    }
    int fsync(Handle handle) override {
        if (const Fault* f = next(Call::Fsync)) {
            return f->code;
        }
        return m_real.fsync(handle);
    }
    int truncate(Handle handle, std::uint64_t size) override {
        if (const Fault* f = next(Call::Truncate)) {
            return f->code;
        }
        return m_real.truncate(handle, size);
    }
    int lock(Handle handle) override {
        if (const Fault* f = next(Call::Lock)) {
            return f->code;
        }
        return m_real.lock(handle);
    }
    int unlock(Handle handle) override {
        if (const Fault* f = next(Call::Unlock)) {
            return f->code;
        }
        return m_real.unlock(handle);
    }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (const Fault* f = next(Call::Rename)) {
            return f->code;
        }
        return m_real.rename(from, to);
    }
    int remove(const std::filesystem::path& file) override {
        if (const Fault* f = next(Call::Remove)) {
            return f->code;
        }
        return m_real.remove(file);
    }
    int syncFolder(const std::filesystem::path& folder) override {
        m_syncedFolders.push_back(folder);
        if (const Fault* f = next(Call::SyncFolder)) {
            return f->code;
        }
        return m_real.syncFolder(folder);
    }
    int lockFolder(const std::filesystem::path& folder, Handle& handle) override {
        if (const Fault* f = next(Call::LockFolder)) {
            return f->code;
        }
        return m_real.lockFolder(folder, handle);
    }
    std::string reason(int code) const override { return m_real.reason(code); }

private:
    // Logs the call; the fault planned for it, if any.
    const Fault* next(Call call) {
        // The run's mark is refreshed from a thread of its own, too.
        const std::lock_guard held(m_lock);
        m_calls.push_back(call);
        const int n = ++m_counts[call];
        for (const Fault& f : m_faults) {
            if (f.call == call && f.nth == n) {
                return &f;
            }
        }
        return nullptr;
    }

    FileOps& m_real = SystemFileOps();
    std::vector<Fault> m_faults;
    std::mutex m_lock;
    std::vector<Call> m_calls;
    std::vector<std::filesystem::path> m_syncedFolders;
    std::map<Call, int> m_counts;
};

}  // namespace clockwren::testing
