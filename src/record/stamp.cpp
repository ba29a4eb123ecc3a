#include "record/stamp.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace clockwren {

std::string StampLine(const LocalTime& t, std::string_view kind) {
    std::string line = DateOf(t);
    line += ' ';
    line += TimeOf(t);
    line += ' ';
    line += kind;
    return line;
}

namespace {

std::string shortWriteReason(std::size_t written, std::size_t wanted) {
    return "only " + std::to_string(written) + " of " + std::to_string(wanted) + " bytes were written";
}

}  // namespace

#ifdef _WIN32

namespace {

std::string windowsReason(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string reason = n ? std::string(text, n) : "error " + std::to_string(code);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) {
        reason.pop_back();
    }
    return reason;
}

}  // namespace

Status AppendLine(const std::filesystem::path& file, std::string_view line) {
    const std::string bytes = std::string(line) + "\r\n";
    // FILE_APPEND_DATA alone makes every write land at the current end, atomically per write.
    HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return Status::failure(windowsReason(GetLastError()));
    }
    DWORD written = 0;
    Status result;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        result = Status::failure(windowsReason(GetLastError()));
    } else if (written != bytes.size()) {
        result = Status::failure(shortWriteReason(written, bytes.size()));
    } else if (!FlushFileBuffers(h)) {
        result = Status::failure(windowsReason(GetLastError()));
    }
    if (!CloseHandle(h) && result.ok()) {
        result = Status::failure(windowsReason(GetLastError()));
    }
    return result;
}

#else

Status AppendLine(const std::filesystem::path& file, std::string_view line) {
    const std::string bytes = std::string(line) + "\r\n";
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Status::failure(std::strerror(errno));
    }

    // One write for the whole line: with O_APPEND another copy's line can only come before or after it.
    ssize_t n = -1;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);

    Status result;
    if (n < 0) {
        result = Status::failure(std::strerror(errno));
    } else if (static_cast<std::size_t>(n) != bytes.size()) {
        // What got in stays: cutting it off again could cut another copy's line.
        result = Status::failure(shortWriteReason(static_cast<std::size_t>(n), bytes.size()));
    } else if (::fsync(fd) != 0) {
        result = Status::failure(std::strerror(errno));
    }
    if (::close(fd) != 0 && result.ok()) {
        result = Status::failure(std::strerror(errno));
    }
    return result;
}

#endif

}  // namespace clockwren
