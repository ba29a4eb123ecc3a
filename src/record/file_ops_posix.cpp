// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/file_ops.h"

namespace clockwren {

namespace {

// Carries out the file operations with POSIX calls, turning each failure into the errno it left
// and success into 0. Calls that a signal can interrupt go through one retry loop, so callers do
// not see EINTR from them. Files are opened without blocking, switched back to blocking, and then
// read, written, synced or locked through the plain descriptor kept in the handle. The object
// holds no state of its own, so one instance serves the whole program.
FileOps::Kind kindOf(const struct stat& st) {
    return S_ISREG(st.st_mode)   ? FileOps::Kind::Regular
           : S_ISDIR(st.st_mode) ? FileOps::Kind::Folder
                                 : FileOps::Kind::Other;
}

// Short texts for the codes a record file commonly meets; any other shows its number and the
// system's own text.
std::string ErrnoReason(int code) {
    // Codes that call for the same answer from the user share one text, such as EACCES and EPERM.
    // The default keeps the number, so an unexpected code can still be looked up.
    switch (code) {
        case ENOSPC:
            return "ディスクの空きがありません";
        case EDQUOT:
            return "ディスク使用量の上限に達しています";
        case EACCES:
        case EPERM:
            return "アクセスが許可されていません";
        case EROFS:
            return "読み取り専用のファイルシステムです";
        case ENOENT:
            return "ファイルまたはフォルダーが見つかりません";
        case EISDIR:
            return "フォルダーです";
        case ENOTDIR:
            return "パスの途中にフォルダーでないものがあります";
        case EIO:
            return "入出力エラーです";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます";
        case ENAMETOOLONG:
            return "ファイル名が長すぎます";
        case ELOOP:
            return "シンボリックリンクの階層が深すぎます";
        case EMLINK:
            return "リンクが多すぎます";
        case EFBIG:
            return "ファイルが大きすぎます";
        case EBUSY:
        case ETXTBSY:
            return "ファイルが使用中です";
        case ENOMEM:
            return "メモリが足りません";
        default:
            return "エラー (番号 " + std::to_string(code) + "): " + std::strerror(code);
    }
}

// Runs a call again for as long as a signal interrupts it.
template <class Call>
auto retried(Call call) {
    for (;;) {
        const auto result = call();
        // errno has a meaning only after a negative result, so the result is tested first. Nothing
        // runs between the failed call and the return, which lets the caller still read errno.
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

class PosixFileOps final : public FileOps {
public:
    // Append opens for reading as well, so the same handle can serve read(). O_CLOEXEC keeps the
    // descriptor out of programs started from this one, and O_NOCTTY keeps a terminal named by the
    // path from becoming the controlling one. The handle is set only on success.
    int open(const std::filesystem::path& file, Access access, Handle& handle) override {
        // O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting for a writer, and
        // for writing fails at once (ENXIO) instead of waiting for a reader.
        const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                          (access == Access::Read     ? O_RDONLY
                           : access == Access::Append ? O_RDWR | O_APPEND | O_CREAT
                                                      : O_WRONLY | O_CREAT | O_TRUNC);
        // The mode matters only when the call creates the file, and the umask may take further
        // bits away; a file that exists keeps its own.
        const mode_t mode = access == Access::Replace ? 0600 : 0644;
        const int fd = retried([&] { return ::open(file.c_str(), flags, mode); });
        if (fd < 0) {
            return errno;
        }
        // Reads and writes of what is then found to be a regular file wait as usual.
        const int now = ::fcntl(fd, F_GETFL);
        // F_SETFL replaces the whole set of status flags, so the new value starts from the current
        // one: passing a bare 0 would drop O_APPEND too, and writes would no longer go to the end.
        // If the flags cannot be read, the file simply stays non-blocking.
        if (now >= 0) {
            ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
        }
        handle = fd;
        return 0;
    }

    int close(Handle handle) override {
        // Not retried: after EINTR the descriptor is gone already on Linux.
        return ::close(static_cast<int>(handle)) == 0 || errno == EINTR ? 0 : errno;
    }

    int fstat(Handle handle, Info& info) override {
        struct stat st;
        if (::fstat(static_cast<int>(handle), &st) != 0) {
            return errno;
        }
        // st_size is signed: converting -1 directly would give a size near 2^64, so anything not
        // positive becomes 0.
        info = {kindOf(st), st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0};
        return 0;
    }

    int stat(const std::filesystem::path& file, Info& info) override {
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) {
            return errno;
        }
        info = {kindOf(st), st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0};
        return 0;
    }

    // pread takes the offset with the call and leaves the descriptor's position alone, so reads do
    // not depend on one another's order. Fewer bytes than asked for is a success, and got tells
    // how many came.
    int read(Handle handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
        const ssize_t n = retried(
            [&] { return ::pread(static_cast<int>(handle), buffer, size, static_cast<off_t>(offset)); });
        if (n < 0) {
            return errno;
        }
        got = static_cast<std::size_t>(n);
        return 0;
    }

    int write(Handle handle, const char* data, std::size_t size, std::size_t& written) override {
        // O_APPEND: the kernel puts each write at the end of the file as one piece.
        const ssize_t n = retried([&] { return ::write(static_cast<int>(handle), data, size); });
        if (n < 0) {
            return errno;
        }
        // May be less than size, for example when the disk fills up midway; the caller has to go
        // on with the rest.
        written = static_cast<std::size_t>(n);
        return 0;
    }

    int fsync(Handle handle) override {
        return retried([&] { return ::fsync(static_cast<int>(handle)); }) == 0 ? 0 : errno;
    }

    // A size beyond the present end would lengthen the file with zero bytes instead of cutting it.
    int truncate(Handle handle, std::uint64_t size) override {
        return retried([&] { return ::ftruncate(static_cast<int>(handle), static_cast<off_t>(size)); }) == 0
                   ? 0
                   : errno;
    }

    // Waits until the lock is free, and goes back to waiting after a signal. flock is advisory: it
    // holds back only those who also call it. It belongs to the opened file, so a second open of
    // the same file competes even within one process.
    int lock(Handle handle) override {
        return retried([&] { return ::flock(static_cast<int>(handle), LOCK_EX); }) == 0 ? 0 : errno;
    }

    int unlock(Handle handle) override {
        return retried([&] { return ::flock(static_cast<int>(handle), LOCK_UN); }) == 0 ? 0 : errno;
    }

    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int remove(const std::filesystem::path& file) override {
        // unlink removes a name, so a symbolic link goes and its target stays. ENOENT counts as
        // done, which makes a repeated removal harmless.
        return ::unlink(file.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    }

    int syncFolder(const std::filesystem::path& folder) override {
        const int fd = retried([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0) {
            return errno;
        }
        // This is the member fsync, which has already turned errno into a code, so the close that
        // follows cannot overwrite it.
        const int code = fsync(fd);
        ::close(fd);
        // POSIX lets ENOTSUP and EOPNOTSUPP differ, hence both. The special answer is negative and
        // errno values are positive, so the two cannot be confused.
        return code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP ? kFolderSyncUnsupported : code;
    }

    int lockFolder(const std::filesystem::path& folder, Handle& handle) override {
        const int fd = retried([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0) {
            return errno;
        }
        // The descriptor must stay open for as long as the lock is wanted, since closing it lets
        // the lock go. When locking fails it is closed here, because the caller gets no handle to
        // close.
        if (const int code = lock(fd); code != 0) {
            ::close(fd);
            return code;
        }
        handle = fd;
        return 0;
    }

    std::string reason(int code) const override { return ErrnoReason(code); }
};

}  // namespace

// Built at the first call, which C++ guarantees happens once even with several threads, and shared
// by all callers until the program ends.
FileOps& SystemFileOps() {
    static PosixFileOps ops;
    return ops;
}

}  // namespace clockwren
