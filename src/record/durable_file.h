// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "record/file_ops.h"

namespace clockwren {

// Replaces file with bytes so that whatever stops the program, the file is either what it was or
// wholly the new bytes: they go to file + ".tmp", onto the disk, then take the file's name in one
// rename, which goes onto the disk with the folder. A failure leaves no ".tmp" behind.
// temporary, when given, is written instead of file + ".tmp" (a name of the writer's own, where
// several processes may replace the same file).
Outcome ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes,
                           FileOps& ops = SystemFileOps(), const std::filesystem::path& temporary = {});

// Removes file, and the removal goes onto the disk with the folder; nothing to do when there is
// no such file.
Outcome RemoveFileDurably(const std::filesystem::path& file, FileOps& ops = SystemFileOps());

// Makes folder and whatever of its parents is missing, each on disk with its parent's entries.
Outcome CreateFoldersDurably(const std::filesystem::path& folder, FileOps& ops = SystemFileOps());

// Where ReplaceFileDurably writes before the rename.
std::filesystem::path TemporaryFileOf(const std::filesystem::path& file);

}  // namespace clockwren
