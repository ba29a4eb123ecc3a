// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace clockwren {

// The few system calls the program's files need, behind one interface: the record file's append
// and load and the durable replacement of a small file (a run's mark) go through it, so a test can
// make any call fail. Each call returns 0 or the system's error code
// (errno on POSIX, GetLastError() on Windows); reason() turns a code into the text a message shows.
class FileOps {
public:
    // A file descriptor or a Windows handle.
    using Handle = std::intptr_t;

    enum class Access {
        Read,     // reading only
        Append,   // reading and appending, the file created when missing
        Replace,  // writing from an empty file, created when missing, readable by this user alone
    };

    enum class Kind { Regular, Folder, Other };

    struct Info {
        Kind kind = Kind::Regular;
        std::uint64_t size = 0;
    };

    FileOps() = default;
    FileOps(const FileOps&) = delete;
    FileOps& operator=(const FileOps&) = delete;
    virtual ~FileOps() = default;

    // Never waits for a FIFO's other end or a device: what is not a regular file is told by
    // fstat() afterwards and refused.
    virtual int open(const std::filesystem::path& file, Access access, Handle& handle) = 0;
    virtual int close(Handle handle) = 0;
    virtual int fstat(Handle handle, Info& info) = 0;
    // The kind of whatever the path names (following links), for a failed open. ENOENT-like
    // codes when there is nothing there.
    virtual int stat(const std::filesystem::path& file, Info& info) = 0;
    // Up to size bytes from offset; got 0 at the end of the file.
    virtual int read(Handle handle, std::uint64_t offset, char* buffer, std::size_t size,
                     std::size_t& got) = 0;
    // One write at the end of the file; written may fall short of size.
    virtual int write(Handle handle, const char* data, std::size_t size, std::size_t& written) = 0;
    virtual int fsync(Handle handle) = 0;
    virtual int truncate(Handle handle, std::uint64_t size) = 0;
    // Exclusive among the program's copies; waits for a copy that is appending right now.
    virtual int lock(Handle handle) = 0;
    virtual int unlock(Handle handle) = 0;

    // Gives the file from the name to, replacing what to named, in one step on one file system.
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes the file; 0 also when there was none.
    virtual int remove(const std::filesystem::path& file) = 0;
    // Puts the folder's own entries on disk: a rename or a removal is durable only then. Nothing
    // to do where the system keeps them with the file (Windows). kFolderSyncUnsupported where the
    // folder's file system has no such sync.
    virtual int syncFolder(const std::filesystem::path& folder) = 0;
    // syncFolder's answer where the file system cannot sync a folder at all (its fsync gives EINVAL
    // or ENOTSUP): the names reach the disk when the system puts them there.
    static constexpr int kFolderSyncUnsupported = -1;
    // Keeps the program's other copies from replacing files in the folder until the handle is
    // closed; the system lets go of it when a process ends, however it ends. Where the file being
    // replaced is open to one writer alone anyway (Windows), only a handle of the folder.
    virtual int lockFolder(const std::filesystem::path& folder, Handle& handle) = 0;

    // The user's text for a code these calls gave.
    virtual std::string reason(int code) const = 0;
};

// The system's own calls: POSIX or Windows, whichever the program was built for.
FileOps& SystemFileOps();

}  // namespace clockwren
