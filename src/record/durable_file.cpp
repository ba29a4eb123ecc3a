// SPDX-License-Identifier: MIT
#include "record/durable_file.h"

#include <string>
#include <system_error>
#include <vector>

namespace clockwren {

namespace {

// Changes files and folders in steps ordered so that a stop between two of them loses nothing
// already in place. Replacement runs open, write, flush, close, rename and folder sync, where a
// failure up to the rename removes the temporary file. System calls go through the FileOps passed
// in, apart from finding and making folders, which uses std::filesystem.
Outcome failed(const FileOps& ops, int code) {
    return Outcome::failure(ops.reason(code));
}

// Writes all of bytes to a file opened for its replacement and puts them on disk.
Outcome writeAll(FileOps& ops, FileOps::Handle handle, std::string_view bytes) {
    // A write may take only part: of 10 bytes, 6 and then 4 move done to 6 and 10. Empty bytes
    // skip the loop and are only flushed.
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t written = 0;
        if (const int code = ops.write(handle, bytes.data() + done, bytes.size() - done, written);
            code != 0) {
            return failed(ops, code);
        }
        // Without this check, a call that succeeds but writes nothing would repeat forever.
        if (written == 0) {
            return Outcome::failure("書き込めませんでした (" + std::to_string(bytes.size()) + " バイト中 " +
                                    std::to_string(done) + " バイト)");
        }
        done += written;
    }
    if (const int code = ops.fsync(handle); code != 0) {
        return failed(ops, code);
    }
    return {};
}

}  // namespace

std::filesystem::path TemporaryFileOf(const std::filesystem::path& file) {
    std::filesystem::path temporary = file;
    // Appends to the name itself, so "run/mark" gives "run/mark.tmp": the same folder, hence a
    // rename within one file system.
    temporary += ".tmp";
    return temporary;
}

Outcome ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes, FileOps& ops,
                           const std::filesystem::path& ownTemporary) {
    const std::filesystem::path temporary = ownTemporary.empty() ? TemporaryFileOf(file) : ownTemporary;
    FileOps::Handle handle = -1;
    if (const int code = ops.open(temporary, FileOps::Access::Replace, handle); code != 0) {
        return failed(ops, code);
    }
    Outcome written = writeAll(ops, handle, bytes);
    // Closed even after a failed write, before the remove or rename below. The first failure is
    // the one reported.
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
    ops.syncFolder(file.parent_path());
    return {};
}

Outcome CreateFoldersDurably(const std::filesystem::path& folder, FileOps& ops) {
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // Collects the missing levels, deepest first: with only "a" present, "a/b/c" gives "a/b/c" and
    // "a/b". A root is its own parent, so the break ends the walk there.
    for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    if (missing.empty()) {
        return {};
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Outcome::failure(error.message());
    }
    for (const std::filesystem::path& made : missing) {
        ops.syncFolder(made.parent_path());
    }
    return {};
}

Outcome RemoveFileDurably(const std::filesystem::path& file, FileOps& ops) {
    if (const int code = ops.remove(file); code != 0) {
        return failed(ops, code);
    }
    ops.syncFolder(file.parent_path());
    return {};
}

}  // namespace clockwren
