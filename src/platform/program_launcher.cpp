// SPDX-License-Identifier: MIT
#include "platform/program_launcher.h"

#include <QFileInfo>
#include <QProcess>

namespace clockwren {

namespace {

// Implements the two interfaces with Qt: one starts a program detached, the other asks the disk
// about a path. Callers receive them from the factory functions, which hand over ownership.
class DetachedLauncher : public ProgramLauncher {
public:
    Outcome start(const QString& program) override {
        if (program.isEmpty()) {
            return Outcome::failure("no program to start");
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments({});
        // Covers the launch alone; how the program fares afterwards is not seen here.
        if (!process.startDetached()) {
            return Outcome::failure(process.errorString().toStdString());
        }
        return {};
    }
};

class DiskFileLookup : public FileLookup {
public:
    // A link that leads to a file counts as one.
    bool isFile(const QString& path) const override { return !path.isEmpty() && QFileInfo(path).isFile(); }
};

}  // namespace

std::unique_ptr<ProgramLauncher> SystemLauncher() {
    return std::make_unique<DetachedLauncher>();
}
std::unique_ptr<FileLookup> SystemFileLookup() {
    return std::make_unique<DiskFileLookup>();
}

}  // namespace clockwren
