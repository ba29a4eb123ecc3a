// SPDX-License-Identifier: MIT
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "record/file_ops.h"

namespace clockwren {

namespace {

// Carries out the same file operations with Windows calls, giving 0 or the GetLastError() code.
// Positions are passed with each read, write and lock in an OVERLAPPED structure, so no step
// depends on where the file pointer stands. Sharing modes chosen at open do part of the work that
// locks do elsewhere: a file being replaced admits no second opener. Error codes are turned into
// the system's own message, converted to UTF-8, with the bare number as the last resort.
HANDLE handleOf(FileOps::Handle h) {
    return reinterpret_cast<HANDLE>(h);
}

// Has to be called directly after the call that failed, since the next system call may overwrite
// the code.
int lastError() {
    return static_cast<int>(GetLastError());
}

// The lock is one byte far beyond any real end of the file: Windows locks are mandatory, so a lock
// over the data would stop the other copies reading the file, not only appending to it.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
// Together the halves make 0x7FFFFFFFFFFFFFFE, one below the largest signed 64-bit offset. Windows
// allows locking bytes past the end, so the file need not reach that far.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Converts in two passes: the first call only measures, the second fills a string of that size.
// One UTF-16 unit may need several bytes, as "é" needs 2. The length is explicit, so no
// terminating zero is counted, and a failed measurement gives an empty string.
std::string utf8Of(const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

class Win32FileOps final : public FileOps {
public:
    int open(const std::filesystem::path& file, Access access, Handle& handle) override {
        // The other copies may read and append while this one has the record file open; a file
        // being replaced is this run's alone until its rename.
        const bool replace = access == Access::Replace;
        const DWORD rights = access == Access::Read ? GENERIC_READ
                             : replace              ? GENERIC_WRITE
                                                    : GENERIC_READ | GENERIC_WRITE;
        // FILE_SHARE_DELETE is left out, so while such a handle is open the file can be neither
        // renamed nor deleted; a replacement must close its temporary before the rename.
        const DWORD share = replace ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        // OPEN_EXISTING fails on a missing file, CREATE_ALWAYS empties one that is there, and
        // OPEN_ALWAYS keeps its content or creates it.
        const DWORD disposition = access == Access::Read ? OPEN_EXISTING
                                  : replace              ? CREATE_ALWAYS
                                                         : OPEN_ALWAYS;
        const HANDLE h =
            CreateFileW(file.c_str(), rights, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null. A folder fails
        // here as well, because opening one takes FILE_FLAG_BACKUP_SEMANTICS.
        if (h == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        handle = reinterpret_cast<Handle>(h);
        return 0;
    }

    int close(Handle handle) override { return CloseHandle(handleOf(handle)) ? 0 : lastError(); }

    int fstat(Handle handle, Info& info) override {
        const HANDLE h = handleOf(handle);
        // Pipes and consoles have no file information to ask for, so they are answered as Other
        // with size 0 before the query that would fail on them.
        if (GetFileType(h) != FILE_TYPE_DISK) {
            info = {Kind::Other, 0};
            return 0;
        }
        BY_HANDLE_FILE_INFORMATION data;
        if (!GetFileInformationByHandle(h, &data)) {
            return lastError();
        }
        // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. The high half is
        // widened before the shift, as shifting a 32-bit value by 32 is undefined.
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        info = {folder ? Kind::Folder : Kind::Regular,
                static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
        return 0;
    }

    int stat(const std::filesystem::path& file, Info& info) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) {
            return lastError();
        }
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        info = {folder ? Kind::Folder : Kind::Regular,
                static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
        return 0;
    }

    int read(Handle handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
        // The handle was not opened for overlapped use, so the call still waits for its data and
        // takes only the offset from here. Offset 0x100000002 splits into Offset 2 and OffsetHigh
        // 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. A request for 3 GiB
        // succeeds with got at 1 GiB or less, and the caller reads on from there.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!ReadFile(handleOf(handle), buffer, want, &n, &at)) {
            // With an offset given, reading at or past the end is reported as an error; it becomes
            // success with got 0, as the interface promises.
            if (GetLastError() == ERROR_HANDLE_EOF) {
                got = 0;
                return 0;
            }
            return lastError();
        }
        got = n;
        return 0;
    }

    int write(Handle handle, const char* data, std::size_t size, std::size_t& written) override {
        // Both offsets all ones: the write goes to the end of the file, as with FILE_APPEND_DATA.
        OVERLAPPED at{};
        at.Offset = 0xFFFFFFFF;
        at.OffsetHigh = 0xFFFFFFFF;
        DWORD n = 0;
        if (!WriteFile(handleOf(handle), data, static_cast<DWORD>(size), &n, &at)) {
            return lastError();
        }
        written = n;
        return 0;
    }

    // FlushFileBuffers needs write access, so a handle opened with Access::Read gets an error
    // here.
    int fsync(Handle handle) override { return FlushFileBuffers(handleOf(handle)) ? 0 : lastError(); }

    // Sets the end directly through the handle, without first moving the file pointer as
    // SetEndOfFile would require.
    int truncate(Handle handle, std::uint64_t size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return SetFileInformationByHandle(handleOf(handle), FileEndOfFileInfo, &end, sizeof end)
                   ? 0
                   : lastError();
    }

    int lock(Handle handle) override {
        OVERLAPPED at{};
        at.Offset = kLockOffsetLow;
        at.OffsetHigh = kLockOffsetHigh;
        // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the holder lets go. The 1 and 0
        // are the low and high halves of the length, one byte.
        return LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) ? 0 : lastError();
    }

    int unlock(Handle handle) override {
        OVERLAPPED at{};
        at.Offset = kLockOffsetLow;
        at.OffsetHigh = kLockOffsetHigh;
        // The range must be exactly the one that was locked, or Windows refuses to unlock it.
        return UnlockFileEx(handleOf(handle), 0, 1, 0, &at) ? 0 : lastError();
    }

    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // MOVEFILE_COPY_ALLOWED is left out, so a target on another volume fails instead of
        // turning into a copy, which would not be one step.
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : lastError();
    }

    int remove(const std::filesystem::path& file) override {
        if (DeleteFileW(file.c_str())) {
            return 0;
        }
        const int code = lastError();
        return code == ERROR_FILE_NOT_FOUND ? 0 : code;
    }

    // Answers 0 and not kFolderSyncUnsupported, so SyncFolderOf gives no notice on Windows.
    int syncFolder(const std::filesystem::path&) override { return 0; }

    // The temporary file of a replacement is opened for one writer alone, and cannot be renamed
    // while another has it open: two copies never mix their bytes, so the folder needs no lock.
    int lockFolder(const std::filesystem::path& folder, Handle& handle) override {
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Asking for attributes
        // only and sharing everything keeps the handle from getting in the way of work inside it.
        const HANDLE h = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        handle = reinterpret_cast<Handle>(h);
        return 0;
    }

    // The system's own text, in the user's language.
    std::string reason(int code) const override {
        wchar_t* text = nullptr;
        const DWORD flags =
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
        // in the pointer, hence the cast of &text. Ignoring inserts matters because a message may
        // hold %1 and no arguments are passed.
        DWORD n = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), GetUserDefaultUILanguage(),
                                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
        if (n == 0) {
            // No text in that language: the system's default choice.
            n = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text),
                               0, nullptr);
        }
        std::string reason;
        if (n != 0) {
            // System messages end in a line break, which would split the line the reason is put
            // into. Testing n first keeps the index from going below 0.
            while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) {
                --n;
            }
            reason = utf8Of(text, static_cast<int>(n));
        }
        // Frees the buffer that FormatMessageW allocated; when both calls failed text is still
        // null, which LocalFree accepts.
        LocalFree(text);
        // Covers both a code without a text and a failed conversion. The cast undoes the one in
        // lastError(): 0x80070005 is negative as an int but shows as 2147942405.
        if (reason.empty()) {
            reason = "エラー (番号 " + std::to_string(static_cast<unsigned long>(code)) + ")";
        }
        return reason;
    }
};

}  // namespace

// Created once, at the first call, and used by all callers; it keeps no data between calls.
FileOps& SystemFileOps() {
    static Win32FileOps ops;
    return ops;
}

}  // namespace clockwren
