// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "common/result.h"

namespace clockwren {

// Starts another program, detached: the program runs on its own and is not waited for.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // program is the file to run and nothing else: no shell, no arguments split off.
    virtual Outcome start(const QString& program) = 0;
};

// Whether a file exists among ordinary files (folders do not count).
class FileLookup {
public:
    virtual ~FileLookup() = default;
    virtual bool isFile(const QString& path) const = 0;
};

std::unique_ptr<ProgramLauncher> SystemLauncher();
std::unique_ptr<FileLookup> SystemFileLookup();

}  // namespace clockwren
