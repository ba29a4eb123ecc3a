// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "record/file_ops.h"

namespace clockwren {

// Each of these puts what it changed in a folder on disk with the folder (through the parent
// folder of a relative path, "." for a bare name). A folder sync that fails is a failure; only a
// file system that cannot sync folders at all is passed over, and said once on stderr.

// Replaces file with bytes so that whatever stops the program, the file is either what it was or
// wholly the new bytes: they go to file + ".tmp", onto the disk, then take the file's name in one
// rename, which goes onto the disk with the folder. A failure leaves no ".tmp" behind. Where the
// program's other copies may replace the same file, hold a FolderLock around it.
Outcome ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes,
                           FileOps& ops = SystemFileOps());

// Adds bytes at the end of file, an existing one, and puts them on disk; the file's name is not
// synced again (it is on disk already). A missing file is a failure and is not made. Whatever
// stops the program on the way leaves the file as it was, or with some of bytes at its end.
Outcome AppendToFileDurably(const std::filesystem::path& file, std::string_view bytes,
                            FileOps& ops = SystemFileOps());

// Removes file, and the removal goes onto the disk with the folder; nothing to do when there is
// no such file. A link is removed itself, never what it points to.
Outcome RemoveFileDurably(const std::filesystem::path& file, FileOps& ops = SystemFileOps());

// Makes folder and whatever of its parents is missing, each on disk with its parent's entries.
Outcome CreateFoldersDurably(const std::filesystem::path& folder, FileOps& ops = SystemFileOps());

// Puts the entries of the folder that holds path (".", for a bare name) on disk. A file system that
// cannot sync folders at all is passed over: unsupported, with the folder, goes to stderr the
// first time, and said is set.
Outcome SyncFolderOf(const std::filesystem::path& path, FileOps& ops, std::string_view unsupported,
                     std::atomic<bool>& said);

// Where ReplaceFileDurably writes before the rename.
std::filesystem::path TemporaryFileOf(const std::filesystem::path& file);

// The folder held against the program's other copies while this lives: their replacements of a
// file there wait for this one's, so no two write the same temporary at once. A folder that cannot
// be locked (a file system without locks) is not held, and the replacement goes ahead alone.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder, FileOps& ops = SystemFileOps());
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    bool held() const { return m_held; }

private:
    FileOps& m_ops;
    FileOps::Handle m_handle = -1;
    bool m_held = false;
};

}  // namespace clockwren
