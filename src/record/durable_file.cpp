// SPDX-License-Identifier: MIT
#include "record/durable_file.h"

#include <atomic>
#include <string>
#include <system_error>
#include <vector>

#include "common/notice.h"

namespace clockwren {

namespace {

// Puts file changes on disk in an order that survives a stop at any point: bytes first, then the
// name that leads to them. A replacement writes a temporary file, syncs and closes it, renames it
// over the target and then syncs the folder; an append writes in place and cuts back what a failed
// write left. System calls go through the FileOps passed in, while finding and making missing
// folders uses std::filesystem directly. Error codes become an Outcome with the text that FileOps
// gives for them.
Outcome failed(const FileOps& ops, int code) {
    return Outcome::failure(ops.reason(code));
}

// The entries of the folder that holds path: a rename's or a removal's. A file system that has no
// folder sync keeps its names by its own rules: nothing to be done about it but say so, once a run.
Outcome syncEntriesOf(FileOps& ops, const std::filesystem::path& path) {
    // One flag for replacements, removals and new folders alike, so the notice comes once
    // whichever of them meets such a file system first.
    static std::atomic<bool> said{false};
    return SyncFolderOf(
        path, ops,
        "フォルダーの同期に対応していないファイルシステムです。停電のときはファイル名の変更が失われる"
        "ことがあります",
        said);
}

// Writes all of bytes to a file opened for its replacement and puts them on disk.
Outcome writeAll(FileOps& ops, FileOps::Handle handle, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t written = 0;
        // A write may take only part of the bytes: with 10 to write and 4 taken, done is 4 and the
        // next call gets the remaining 6.
        if (const int code = ops.write(handle, bytes.data() + done, bytes.size() - done, written);
            code != 0) {
            return failed(ops, code);
        }
        // No error but no progress either: without this exit the loop would repeat the same call
        // for ever.
        if (written == 0) {
            return Outcome::failure("書き込めませんでした (" + std::to_string(bytes.size()) + " バイト中 " +
                                    std::to_string(done) + " バイト)");
        }
        done += written;
    }
    // Reached for empty bytes too, since opening for replacement may have emptied a file and that
    // change also has to reach the disk.
    if (const int code = ops.fsync(handle); code != 0) {
        return failed(ops, code);
    }
    return {};
}

}  // namespace

Outcome SyncFolderOf(const std::filesystem::path& path, FileOps& ops, std::string_view unsupported,
                     std::atomic<bool>& said) {
    const std::filesystem::path parent = path.parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    const int code = ops.syncFolder(folder);
    if (code == FileOps::kFolderSyncUnsupported) {
        // exchange sets the flag and returns its old value in one step, so of several threads
        // arriving together just one prints.
        if (!said.exchange(true)) {
            Notice(std::string(unsupported) + " (" + folder.string() + ")");
        }
        return {};
    }
    if (code != 0) {
        return Outcome::failure("フォルダーを同期できませんでした (" + folder.string() +
                                "): " + ops.reason(code));
    }
    return {};
}

std::filesystem::path TemporaryFileOf(const std::filesystem::path& file) {
    std::filesystem::path temporary = file;
    // Added to the whole name, so "a/log.txt" gives "a/log.txt.tmp": the same folder, which a
    // one-step rename within one file system relies on.
    temporary += ".tmp";
    return temporary;
}

Outcome ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes, FileOps& ops) {
    const std::filesystem::path temporary = TemporaryFileOf(file);
    FileOps::Handle handle = -1;
    if (const int code = ops.open(temporary, FileOps::Access::Replace, handle); code != 0) {
        return failed(ops, code);
    }
    Outcome written = writeAll(ops, handle, bytes);
    // The handle is closed whether or not the write worked, and before the rename, which Windows
    // refuses while it is open. An earlier write error is kept over the one from close.
    if (const int code = ops.close(handle); code != 0 && written) {
        written = failed(ops, code);
    }
    if (!written) {
        ops.remove(temporary);
        return written;
    }
    if (const int code = ops.rename(temporary, file); code != 0) {
        ops.remove(temporary);
        return failed(ops, code);
    }
    // The new bytes already have the file's name here, so a failure from this step means the
    // rename may not be on disk yet, not that the old content is back.
    return syncEntriesOf(ops, file);
}

Outcome AppendToFileDurably(const std::filesystem::path& file, std::string_view bytes, FileOps& ops) {
    FileOps::Info info;
    // Checked before opening because Access::Append would create a missing file.
    if (const int code = ops.stat(file, info); code != 0) {
        return failed(ops, code);
    }
    if (info.kind != FileOps::Kind::Regular) {
        return Outcome::failure("通常のファイルではありません (" + file.string() + ")");
    }
    FileOps::Handle handle = -1;
    if (const int code = ops.open(file, FileOps::Access::Append, handle); code != 0) {
        return failed(ops, code);
    }
    FileOps::Info before;
    Outcome written;
    if (const int code = ops.fstat(handle, before); code != 0) {
        written = failed(ops, code);
    } else if (written = writeAll(ops, handle, bytes); !written) {
        // Whatever got in is cut off again, so a later append starts where this one did.
        FileOps::Info now;
        // With 100 bytes before and 25 of 40 written when the error came, the size is 125 and goes
        // back to 100. The write's error is what the caller gets, whatever these two calls return.
        if (ops.fstat(handle, now) == 0 && now.size > before.size) {
            ops.truncate(handle, before.size);
        }
    }
    if (const int code = ops.close(handle); code != 0 && written) {
        written = failed(ops, code);
    }
    return written;
}

Outcome CreateFoldersDurably(const std::filesystem::path& folder, FileOps& ops) {
    std::filesystem::path wanted = folder;
    if (!wanted.empty() && !wanted.has_filename()) {
        wanted = wanted.parent_path();  // "a/b/": the folder is "a/b"
    }
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // Walks upwards until something exists. For "a/b" with neither there, missing becomes "a/b",
    // "a", and the empty parent of "a" ends the walk.
    for (std::filesystem::path at = wanted; !at.empty() && !std::filesystem::exists(at, error);
         at = at.parent_path()) {
        missing.push_back(at);
        // A root is its own parent, so without this a root that cannot be found would keep the
        // loop running.
        if (at == at.parent_path()) {
            break;
        }
    }
    if (missing.empty()) {
        return {};
    }
    std::filesystem::create_directories(wanted, error);
    // create_directories clears error when it succeeds, so a code left by exists() above does not
    // count as a failure.
    if (error) {
        return Outcome::failure(ops.reason(error.value()));
    }
    // The deepest first: each new folder's name, then its parent's, up to the folder that was there.
    for (const std::filesystem::path& made : missing) {
        if (Outcome synced = syncEntriesOf(ops, made); !synced) {
            return synced;
        }
    }
    return {};
}

Outcome RemoveFileDurably(const std::filesystem::path& file, FileOps& ops) {
    // A file that is already gone counts as removed and the folder is still synced, which also
    // covers an earlier removal that had not reached the disk.
    if (const int code = ops.remove(file); code != 0) {
        return failed(ops, code);
    }
    return syncEntriesOf(ops, file);
}

FolderLock::FolderLock(const std::filesystem::path& folder, FileOps& ops) : m_ops(ops) {
    m_held = m_ops.lockFolder(folder.empty() ? std::filesystem::path(".") : folder, m_handle) == 0;
}

FolderLock::~FolderLock() {
    // m_handle is a real handle only when locking succeeded; closing it is what releases the lock.
    if (m_held) {
        m_ops.close(m_handle);
    }
}

}  // namespace clockwren
