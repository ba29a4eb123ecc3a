// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "common/result.h"

class QSettings;
class QTemporaryDir;

namespace clockwren {

// The per-user store of text values: application "Clockwren", section "Settings", by key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text of key, or defaultValue when the key is missing.
    virtual QString read(const QString& key, const QString& defaultValue) const = 0;
    // Creates the key (and the section) where it does not exist yet.
    virtual void write(const QString& key, const QString& value) = 0;
    // Makes the values written so far last. A failure's reason names what could not be written.
    virtual Outcome sync() { return {}; }
};

// The store as an INI file: by default $XDG_CONFIG_HOME/Clockwren/Clockwren.ini on Linux,
// or any file given (tests). A file that cannot be read as INI text gives what could be read of
// it; the first sync keeps it as "<file>.bad" before a sound file takes its place.
//
// QSettings reads the file and lays out its text, but never writes it: a save replaces the file
// through ReplaceFileDurably, so after a power cut it is the old file or the new one, on disk with
// its folder, and no temporary or lock file of a save cut short is left beside it for ever.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    explicit IniSettingsStore(const QString& filePath);
    ~IniSettingsStore() override;

    QString read(const QString& key, const QString& defaultValue) const override;
    void write(const QString& key, const QString& value) override;

    // Writes pending values to the file; the reason of a failure is the file's name.
    Outcome sync() override;
    QString fileName() const;

private:
    // Takes what the file holds into the layout.
    void load(const QSettings& file);
    // What saves cut short left in the file's folder: QSettings' own temporary and lock files, and
    // the temporary files of runs that are gone.
    void removeLeftovers() const;

    QString m_file;
    // The file's values, read once and written since, in a copy of the file QSettings writes and
    // lays out: in a folder of its own where nothing needs to last (in memory: the session's
    // runtime folder, or /dev/shm).
    std::unique_ptr<QTemporaryDir> m_staging;
    std::unique_ptr<QSettings> m_settings;
    bool m_changed = false;
    // The file was not sound INI text when it was read: kept aside at the first save.
    bool m_damaged = false;
};

}  // namespace clockwren
