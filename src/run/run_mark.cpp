// SPDX-License-Identifier: MIT
#include "run/run_mark.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/state_folder.h"
#include "record/durable_file.h"
#include "record/record_file.h"
#include "record/stamp.h"

namespace clockwren {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "Clockwren run mark 1";
constexpr const char* kMarkEnd = ".mark";
constexpr const char* kClaimed = ".claim-";
constexpr const char* kSetAside = ".bad";
constexpr const char* kTemporary = ".tmp";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::optional<long long> wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(text);
}

// "yyyy/mm/dd hh:mm:ss", every field in its range.
std::optional<LocalTime> parseMoment(const std::string& text) {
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
    std::optional<std::uint64_t> in;   // where the run's IN line begins in the record file
    std::optional<std::uint64_t> out;  // where its OUT line begins, once the OUT is under way
};

// The line a run adds to its mark just before its OUT line: where that line goes and its moment.
std::string departureLine(std::uint64_t outAt, const LocalTime& at) {
    return "out " + std::to_string(outAt) + " " + DateOf(at) + " " + TimeOf(at) + "\n";
}

// A path goes into a mark as UTF-8, whatever the system's code page, so a folder named in Japanese
// comes back as it was (on Windows, path::string() would take the ANSI code page).
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathOfUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string markText(const RunIdentity& run, const LocalTime& alive, const fs::path& record,
                     std::optional<std::uint64_t> in, std::optional<std::uint64_t> out) {
    std::string text = std::string(kHeader) + "\nboot " + run.boot + "\npid " + std::to_string(run.pid) +
                       "\nstarted " + std::to_string(run.started) + "\nalive " + DateOf(alive) + " " +
                       TimeOf(alive) + "\nrecord " + utf8Of(record) + "\n";
    if (in) {
        text += "in " + std::to_string(*in) + "\n";
    }
    if (out) {
        text += "out " + std::to_string(*out) + "\n";
    }
    return text;
}

// The mark's lines from `at` on, each up to its '\n'; false where the text ends without one.
bool nextLine(const std::string& text, std::size_t& at, std::string& line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
        return false;
    }
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

// "out N" (the mark written again whole, its alive moment the OUT's) or "out N MOMENT" (the line
// added to the mark).
bool readDeparture(const std::string& line, MarkContent& mark) {
    if (line.compare(0, 4, "out ") != 0) {
        return false;
    }
    const std::string rest = line.substr(4);
    const std::size_t space = rest.find(' ');
    const auto number = wholeNumber(rest.substr(0, space));
    if (!number) {
        return false;
    }
    if (space != std::string::npos) {
        const auto moment = parseMoment(rest.substr(space + 1));
        if (!moment) {
            return false;
        }
        mark.alive = *moment;
    }
    mark.out = static_cast<std::uint64_t>(*number);
    return true;
}

std::optional<MarkContent> readMark(const fs::path& file) {
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        // A mark is a few hundred bytes; anything much longer is not one.
        text.resize(64 * 1024);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    std::size_t at = 0;
    std::string line;
    if (!nextLine(text, at, line) || line != kHeader) {
        return std::nullopt;
    }
    const auto value = [&](const std::string& key) -> std::optional<std::string> {
        const std::size_t from = at;
        if (!nextLine(text, at, line) || line.compare(0, key.size() + 1, key + " ") != 0) {
            at = from;
            return std::nullopt;
        }
        return line.substr(key.size() + 1);
    };
    MarkContent mark;
    const auto boot = value("boot");
    const auto pid = boot ? value("pid") : std::nullopt;
    const auto started = pid ? value("started") : std::nullopt;
    const auto alive = started ? value("alive") : std::nullopt;
    const auto record = alive ? value("record") : std::nullopt;
    if (!record || record->empty()) {
        return std::nullopt;
    }
    const auto pidNumber = wholeNumber(*pid);
    const auto startedNumber = wholeNumber(*started);
    const auto moment = parseMoment(*alive);
    const fs::path recordPath = pathOfUtf8(*record);
    if (!pidNumber || !startedNumber || !moment || !recordPath.is_absolute()) {
        return std::nullopt;
    }
    mark.run = RunIdentity{*boot, *pidNumber, static_cast<unsigned long long>(*startedNumber)};
    mark.alive = *moment;
    mark.record = recordPath;
    // Then, from this version on, where the run's IN line begins; a mark of an earlier version
    // has none.
    if (const auto offset = value("in")) {
        const auto number = wholeNumber(*offset);
        if (!number) {
            return std::nullopt;
        }
        mark.in = static_cast<std::uint64_t>(*number);
    }
    // Last, where its OUT line begins, once the OUT is under way: a line for each try, synced
    // before the OUT line is written; the last one counts. What a power cut leaves of such a line
    // unfinished (cut short, or the file's end filled with zeros) tells that its OUT line was never
    // written: the mark stands as it was before it.
    while (at < text.size()) {
        const std::string_view rest = std::string_view(text).substr(at);
        if (rest.back() != '\n' || rest.find('\0') != std::string_view::npos) {
            break;
        }
        if (!nextLine(text, at, line) || !readDeparture(line, mark)) {
            return std::nullopt;
        }
    }
    return mark;
}

std::string identityName(const RunIdentity& run) {
    return std::to_string(run.pid) + "-" + std::to_string(run.started);
}

// "PID-STARTED" at the end of text.
std::optional<RunIdentity> identityAtEnd(const std::string& text, const std::string& boot) {
    const std::size_t dash = text.rfind('-');
    const std::size_t before =
        dash == std::string::npos || dash == 0 ? std::string::npos : text.rfind('-', dash - 1);
    if (before == std::string::npos) {
        return std::nullopt;
    }
    const auto pid = wholeNumber(text.substr(before + 1, dash - before - 1));
    const auto started = wholeNumber(text.substr(dash + 1));
    if (!pid || !started) {
        return std::nullopt;
    }
    return RunIdentity{boot, *pid, static_cast<unsigned long long>(*started)};
}

// The run that was writing the temporary file name: "run-BOOT-PID-STARTED.mark.tmp" is the mark's own
// run; "….mark.claim-PID-STARTED.tmp" the run that claimed it.
std::optional<RunIdentity> writerOfTemporary(const std::string& name, const std::string& boot) {
    const std::string stem = name.substr(0, name.size() - std::strlen(kTemporary));
    if (const std::size_t claim = stem.rfind(kClaimed); claim != std::string::npos) {
        return identityAtEnd(stem, boot);
    }
    const std::string prefix = "run-" + boot + "-";
    if (!endsWith(stem, kMarkEnd)) {
        return std::nullopt;
    }
    if (stem.compare(0, prefix.size(), prefix) != 0) {
        // Another boot's: its writer is long gone.
        return RunIdentity{};
    }
    return identityAtEnd(stem.substr(0, stem.size() - std::strlen(kMarkEnd)), boot);
}

// "NAME.mark.claim-PID-STARTED": the run that claimed the mark NAME.mark.
std::optional<RunIdentity> claimer(const std::string& name, const std::string& boot) {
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

fs::path RunMarkFolder() {
    return StateFolder();
}

RunMark::RunMark(fs::path folder, RunIdentity run, FileOps& ops)
    : m_folder(std::move(folder)),
      m_run(std::move(run)),
      m_ops(&ops),
      m_file(m_folder / ("run-" + m_run.boot + "-" + identityName(m_run) + kMarkEnd)) {}

Outcome RunMark::writeFile(const fs::path& recordFile, const LocalTime& alive,
                           std::optional<std::uint64_t> inAt) const {
    const std::string record = utf8Of(recordFile);
    if (record.find_first_of("\r\n") != std::string::npos) {
        return Outcome::failure("the record file's path holds a line end");
    }
    // A folder made here is on disk with its parent's entries, or the mark in it might not be.
    if (Outcome made = CreateFoldersDurably(m_folder, *m_ops); !made) {
        return made;
    }
    return ReplaceFileDurably(m_file, markText(m_run, alive, recordFile, inAt, std::nullopt), *m_ops);
}

Outcome RunMark::write(const fs::path& recordFile, const LocalTime& alive,
                       std::optional<std::uint64_t> inAt) {
    if (Outcome written = writeFile(recordFile, alive, inAt); !written) {
        return written;
    }
    m_record = recordFile;
    m_in = inAt;
    m_written = true;
    return {};
}

Outcome RunMark::refresh(const LocalTime& alive) const {
    return m_written ? writeFile(m_record, alive, m_in) : Outcome();
}

Outcome RunMark::depart(const LocalTime& at, std::uint64_t outAt) {
    if (!m_written) {
        return {};
    }
    // One line added and synced: the OUT line may go once it returns.
    return AppendToFileDurably(m_file, departureLine(outAt, at), *m_ops);
}

Outcome RunMark::remove() {
    m_written = false;
    // Not synced: a mark that comes back after a power cut names its OUT, which is on disk by now,
    // and gives no second departure.
    if (const int code = m_ops->remove(m_file); code != 0) {
        return Outcome::failure(m_ops->reason(code));
    }
    return {};
}

Recovery RecoverDepartures(const fs::path& folder, const RunIdentity& self, FileOps& ops) {
    Recovery recovery;
    std::error_code error;
    std::vector<fs::path> candidates;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (endsWith(name, kTemporary)) {
            // A mark's replacement that a kill or a power cut left before its rename.
            if (const auto writer = writerOfTemporary(name, self.boot); writer && !IsRunning(*writer)) {
                ops.remove(entry.path());
            }
        } else if (endsWith(name, kMarkEnd)) {
            candidates.push_back(entry.path());
        } else if (const auto who = claimer(name, self.boot); who && !IsRunning(*who)) {
            // Claimed by a start that ended before it was done with the mark.
            candidates.push_back(entry.path());
        }
    }
    std::sort(candidates.begin(), candidates.end());

    for (const fs::path& found : candidates) {
        const std::string name = found.filename().string();
        const fs::path mark = folder / name.substr(0, name.find(kMarkEnd) + std::strlen(kMarkEnd));
        const std::optional<MarkContent> content = readMark(found);
        if (!content) {
            fs::path aside = mark;
            aside += kSetAside;
            if (ops.rename(found, aside) == 0) {
                recovery.setAside.push_back(aside);
            }
            continue;
        }
        if (IsRunning(content->run)) {
            continue;
        }
        // Whoever renames the mark first records it; the other start finds it gone.
        fs::path claimed = mark;
        claimed += kClaimed + identityName(self);
        if (ops.rename(found, claimed) != 0) {
            continue;
        }
        // A mark written before its IN line: the IN never reached the disk, so there is no run to
        // end. A mark written again before its OUT line: the OUT did.
        const bool arrived = !content->in || StampLineAt(content->record, *content->in, StampKind::In, ops);
        if (!arrived || (content->out && StampLineAt(content->record, *content->out, StampKind::Out, ops))) {
            ops.remove(claimed);
            continue;
        }
        // The claimed mark names where the recovered OUT goes before the OUT is written, as the
        // run's own close does: a cut after it never brings a second one.
        const AppendOutcome written =
            AppendStamp(content->record, StampKind::Out, content->alive, ops, [&](std::uint64_t at) {
                ReplaceFileDurably(
                    claimed, markText(content->run, content->alive, content->record, content->in, at), ops);
            });
        // A line in the file but perhaps not on disk yet is not appended a second time.
        if (!written.lineInFile()) {
            ops.rename(claimed, mark);
            recovery.failed.push_back({content->record, written.reason()});
            continue;
        }
        ops.remove(claimed);
        recovery.recorded.push_back({content->record, content->alive});
    }
    ops.syncFolder(folder);
    std::stable_sort(
        recovery.recorded.begin(), recovery.recorded.end(),
        [](const RecoveredDeparture& a, const RecoveredDeparture& b) { return earlier(a.time, b.time); });
    return recovery;
}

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
