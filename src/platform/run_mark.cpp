/*
 * Keeps a small file on disk for the running process, saying which run it is, when it was last
 * known alive and which record file it stamps, so that a later start can write the departure a
 * broken-off run left out. Write puts the mark down and remembers the record path; Refresh
 * rewrites it with a newer time, and Remove ends this. RecoverDepartures passes over marks whose
 * run still lives, claims a dead run's mark by renaming it and appends its OUT line. A run is told
 * by boot, process id and start time together, because process ids are used again.
 */
#include "platform/run_mark.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "record/record_file.h"
#include "record/stamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace clockwren {

namespace fs = std::filesystem;

namespace {

// Compared as a whole line by readMark: a mark with any other first line counts as unreadable and
// is set aside.
constexpr const char* kHeader = "Clockwren run mark 1";
// The end of a file's name tells its state: ".mark" is a mark in use or left over,
// ".mark.claim-PID-STARTED" one being recorded, ".mark.bad" one that could not be read.
// RecoverDepartures looks for the first two, so set-aside files and the ".tmp" files of Write are
// passed over.
constexpr const char* kMarkEnd = ".mark";
constexpr const char* kClaimed = ".claim-";
constexpr const char* kSetAside = ".bad";

#ifdef _WIN32

// Joins the two 32-bit halves of the creation time into one number that can be compared and
// written as decimal text. 0 means the time could not be read.
unsigned long long creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Windows gives every boot new process creation times, so the process alone tells a run.
std::string bootId() {
    return "windows";
}

Outcome writeDurably(const fs::path& file, const std::string& bytes) {
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return Outcome::failure("error " + std::to_string(GetLastError()));
    }
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(h);
    // Taken before CloseHandle, which may change the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(h);
    return ok ? Outcome() : Outcome::failure("error " + std::to_string(error));
}

// Does nothing here; it exists so that the shared code below can call it on both systems.
void syncFolder(const fs::path&) {}

#else

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

// The kernel draws a new id at every boot. It is needed beside the process id and start ticks
// because the ticks count from the boot, so the same pair can come up again after a restart. An
// unreadable file gives an empty id.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks after the boot; nothing
// when there is no such process.
std::optional<unsigned long long> startTicks(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The process name stands in parentheses and may itself hold blanks and parentheses, as in "42
    // (a) b) S 1", so counting fields starts after the last one.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    // The loop drops the 19 fields from 3 to 21, which leaves field 22 as the next one to read.
    std::string field;
    // After the name come the state (field 3) and the others up to the start time (22).
    for (int n = 3; n < 22 && (fields >> field); ++n) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    return ticks;
}

Outcome writeDurably(const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Outcome::failure(systemReason(errno));
    }
    std::size_t done = 0;
    // write() may take only part of the bytes, so done moves on by what was taken and the rest is
    // offered again. A signal that interrupts the call before anything is written is no failure.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Kept before close(), which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return Outcome::failure(systemReason(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // The content has to be on disk before Write renames the file over the old mark; otherwise a
    // power cut could leave the new name on an empty file.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return Outcome::failure(systemReason(error));
    }
    if (::close(fd) != 0) {
        return Outcome::failure(systemReason(errno));
    }
    return {};
}

// A rename is on disk only once its folder is.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Takes digits only, so empty text, "-5" and " 5" all give nothing.
std::optional<long long> wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(text);
}

// "yyyy/mm/dd hh:mm:ss", every field in its range.
std::optional<LocalTime> parseMoment(const std::string& text) {
    // The length and the separators are checked first, so the fixed positions below lie inside the
    // text: "2024/03/05 08:07:09" gives 2024, 3, 5, 8, 7 and 9.
    if (text.size() != 19 || text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t width) { return wholeNumber(text.substr(at, width)); };
    const auto y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2), mi = field(14, 2),
               s = field(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 ||
        *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    return LocalTime{static_cast<int>(*y), static_cast<int>(*mo), static_cast<int>(*d),
                     static_cast<int>(*h), static_cast<int>(*mi), static_cast<int>(*s)};
}

struct MarkContent {
    RunIdentity run;
    LocalTime alive;
    fs::path record;
};

// A path goes into a mark as UTF-8, whatever the system's code page, so a folder named in Japanese
// comes back as it was (on Windows, path::string() would take the ANSI code page).
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathOfUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// readMark expects these lines with the same keys in the same order, so the two functions must
// change together.
std::string markText(const RunIdentity& run, const LocalTime& alive, const fs::path& record) {
    return std::string(kHeader) + "\nboot " + run.boot + "\npid " + std::to_string(run.pid) + "\nstarted " +
           std::to_string(run.started) + "\nalive " + DateOf(alive) + " " + TimeOf(alive) + "\nrecord " +
           utf8Of(record) + "\n";
}

std::optional<MarkContent> readMark(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        return std::nullopt;
    }
    // Each call uses up the next line of the file, so the keys have to be asked for in the order
    // markText writes them.
    const auto value = [&](const std::string& key) -> std::optional<std::string> {
        if (!std::getline(in, line) || line.compare(0, key.size() + 1, key + " ") != 0) {
            return std::nullopt;
        }
        return line.substr(key.size() + 1);
    };
    MarkContent mark;
    const auto boot = value("boot");
    // Each key is read only if the one before it was there, so the first missing line leaves
    // record empty and one test below covers them all.
    const auto pid = boot ? value("pid") : std::nullopt;
    const auto started = pid ? value("started") : std::nullopt;
    const auto alive = started ? value("alive") : std::nullopt;
    const auto record = alive ? value("record") : std::nullopt;
    // The read past the record line must meet the end of the file; another complete line there
    // makes the mark unreadable.
    if (!record || record->empty() || !std::getline(in, line).eof()) {
        return std::nullopt;
    }
    const auto pidNumber = wholeNumber(*pid);
    const auto startedNumber = wholeNumber(*started);
    const auto moment = parseMoment(*alive);
    const fs::path recordPath = pathOfUtf8(*record);
    // A relative record path is refused because it would lead to a different file depending on the
    // recovering start's working folder.
    if (!pidNumber || !startedNumber || !moment || !recordPath.is_absolute()) {
        return std::nullopt;
    }
    mark.run = RunIdentity{*boot, *pidNumber, static_cast<unsigned long long>(*startedNumber)};
    mark.alive = *moment;
    mark.record = recordPath;
    return mark;
}

std::string identityName(const RunIdentity& run) {
    return std::to_string(run.pid) + "-" + std::to_string(run.started);
}

// "NAME.mark.claim-PID-STARTED": the run that claimed the mark NAME.mark.
std::optional<RunIdentity> claimer(const std::string& name, const std::string& boot) {
    // For "run-b-42-900.mark.claim-77-1234" the text after the claim ending is "77-1234", so the
    // claimer is process 77 started at 1234. The name does not carry the claimer's boot, so the
    // caller's own is filled in.
    const std::size_t at = name.rfind(kClaimed);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string who = name.substr(at + std::strlen(kClaimed));
    const std::size_t dash = who.find('-');
    const auto pid = wholeNumber(who.substr(0, dash));
    const auto started = dash == std::string::npos ? std::nullopt : wholeNumber(who.substr(dash + 1));
    if (!pid || !started) {
        return std::nullopt;
    }
    return RunIdentity{boot, *pid, static_cast<unsigned long long>(*started)};
}

bool earlier(const LocalTime& a, const LocalTime& b) {
    return StampLine(a, "") < StampLine(b, "");
}

}  // namespace

RunIdentity CurrentRun() {
#ifdef _WIN32
    return RunIdentity{bootId(), static_cast<long long>(GetCurrentProcessId()),
                       creationTime(GetCurrentProcess())};
#else
    const long long pid = ::getpid();
    return RunIdentity{bootId(), pid, startTicks(pid).value_or(0)};
#endif
}

// The process id alone proves nothing, since the system may have given it to another process; the
// start time must match as well.
bool IsRunning(const RunIdentity& run) {
    if (run.boot != bootId()) {
        return false;
    }
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(run.pid));
    if (h == nullptr) {
        // Access denied means that a process with this id exists but may not be opened. It counts
        // as running, so its mark is left alone.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, hence the
    // exit code test.
    const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE && creationTime(h) == run.started;
    CloseHandle(h);
    return alive;
#else
    if (run.pid <= 0) {
        return false;
    }
    const auto started = startTicks(run.pid);
    return started && *started == run.started;
#endif
}

fs::path RunMarkFolder() {
#ifdef _WIN32
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    return local != nullptr ? fs::path(local) / "Clockwren" : fs::path("Clockwren");
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over, as the folder would then change with the working
    // folder and a later start would not find the marks.
    if (state != nullptr && fs::path(state).is_absolute()) {
        return fs::path(state) / "Clockwren";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".local" / "state" / "Clockwren";
#endif
}

// m_file is built from the members because the parameters have been moved from by then. Boot,
// process id and start time in the name give each run a file of its own.
RunMark::RunMark(fs::path folder, RunIdentity run)
    : m_folder(std::move(folder)),
      m_run(std::move(run)),
      m_file(m_folder / ("run-" + m_run.boot + "-" + identityName(m_run) + kMarkEnd)) {}

Outcome RunMark::Write(const fs::path& recordFile, const LocalTime& alive) {
    const std::string record = utf8Of(recordFile);
    // The mark holds one value per line, so a line end in the path would split the record line and
    // make the mark unreadable.
    if (record.find_first_of("\r\n") != std::string::npos) {
        return Outcome::failure("the record file's path holds a line end");
    }
    std::error_code error;
    fs::create_directories(m_folder, error);
    if (error) {
        return Outcome::failure(error.message());
    }
    // The new text goes to a neighbouring file that then replaces the mark by a rename, so a crash
    // while writing leaves the previous mark whole.
    fs::path temporary = m_file;
    temporary += ".tmp";
    const Outcome written = writeDurably(temporary, markText(m_run, alive, recordFile));
    if (!written) {
        fs::remove(temporary, error);
        return written;
    }
    fs::rename(temporary, m_file, error);
    if (error) {
        fs::remove(temporary, error);
        return Outcome::failure(error.message());
    }
    syncFolder(m_folder);
    // Set only after the mark is in place: if the first Write fails, Refresh goes on doing
    // nothing.
    m_record = recordFile;
    m_written = true;
    return {};
}

Outcome RunMark::Refresh(const LocalTime& alive) {
    return m_written ? Write(m_record, alive) : Outcome();
}

Outcome RunMark::Remove() {
    // Cleared even if the deletion fails, so that a late Refresh does not bring the mark back
    // after the run's end.
    m_written = false;
    std::error_code error;
    // remove() also returns false, without an error, when the file was not there; that counts as
    // success.
    if (!fs::remove(m_file, error) && error) {
        return Outcome::failure(error.message());
    }
    syncFolder(m_folder);
    return {};
}

// Every failure stays with its own mark: an unreadable one is set aside, one whose line could not
// be written is listed in failed, and the loop goes on with the next.
Recovery RecoverDepartures(const fs::path& folder, const RunIdentity& self) {
    Recovery recovery;
    std::error_code error;
    std::vector<fs::path> candidates;
    // The names are collected before anything is renamed, since changing a folder during the walk
    // may or may not show up in it. A folder that cannot be opened gives no candidates.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (endsWith(name, kMarkEnd)) {
            candidates.push_back(entry.path());
        } else if (const auto who = claimer(name, self.boot); who && !IsRunning(*who)) {
            // Claimed by a start that ended before it was done with the mark.
            candidates.push_back(entry.path());
        }
    }
    std::sort(candidates.begin(), candidates.end());

    for (const fs::path& found : candidates) {
        const std::string name = found.filename().string();
        // Cuts a claimed name back to the mark's own: "run-b-42-900.mark.claim-77-1234" becomes
        // "run-b-42-900.mark".
        const fs::path mark = folder / name.substr(0, name.find(kMarkEnd) + std::strlen(kMarkEnd));
        const std::optional<MarkContent> content = readMark(found);
        if (!content) {
            // Under its new name the file no longer counts as a candidate, so later starts do not
            // report it again.
            fs::path aside = mark;
            aside += kSetAside;
            fs::rename(found, aside, error);
            if (!error) {
                recovery.setAside.push_back(aside);
            }
            continue;
        }
        // This also passes over the caller's own mark, if it has already written one.
        if (IsRunning(content->run)) {
            continue;
        }
        // Whoever renames the mark first records it; the other start finds it gone.
        fs::path claimed = mark;
        claimed += kClaimed + identityName(self);
        fs::rename(found, claimed, error);
        if (error) {
            continue;
        }
        // The moment of the actual end is unknown, so the last time the run was seen alive is
        // stamped as its departure.
        const AppendOutcome written = AppendLine(content->record, StampLine(content->alive, "OUT"));
        // A line in the file but perhaps not on disk yet is not appended a second time.
        if (!written.lineInFile()) {
            // Gives the mark its plain name back, so that the next start tries the line again.
            fs::rename(claimed, mark, error);
            recovery.failed.push_back({content->record, written.reason()});
            continue;
        }
        fs::remove(claimed, error);
        recovery.recorded.push_back({content->record, content->alive});
    }
    syncFolder(folder);
    // The marks were handled in order of file name, which says nothing about time, so the list is
    // put in time order for the message.
    std::stable_sort(
        recovery.recorded.begin(), recovery.recorded.end(),
        [](const RecoveredDeparture& a, const RecoveredDeparture& b) { return earlier(a.time, b.time); });
    return recovery;
}

// Needs at least one departure, or the sentence has a gap where the time belongs. Seconds are cut
// off: "08:07:09" shows as "08:07".
std::string RecoveredDepartureText(const std::vector<RecoveredDeparture>& recorded) {
    std::string times;
    for (const RecoveredDeparture& d : recorded) {
        if (!times.empty()) {
            times += "、";
        }
        times += DateOf(d.time) + " " + TimeOf(d.time).substr(0, 5);
    }
    return "前回の終了が記録されていなかったため、最後に動作を確認した " + times +
           " を退勤として記録しました。";
}

}  // namespace clockwren
