// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

#include "common/result.h"
#include "record/file_ops.h"
#include "settings/ini_text.h"

namespace clockwren {

// The per-user store of text values: application "Clockwren", section "Settings", by key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text of key, or defaultValue when the key is missing.
    virtual QString read(const QString& key, const QString& defaultValue) const = 0;
    // Creates the key (and the section) where it does not exist yet.
    virtual void write(const QString& key, const QString& value) = 0;
    // Puts the values written so far on disk. A failure's reason names what could not be written.
    virtual Outcome sync() { return {}; }
};

// What the user is told when a save fails.
QString SettingsNotSavedText(const Outcome& failed);

// The store as an INI file: by default $XDG_CONFIG_HOME/Clockwren/Clockwren.ini on Linux (where
// QSettings puts the user's file), or any file given (tests). The file is read once, at the start;
// every sync writes it whole, through ReplaceFileDurably under the folder's lock, so after a power
// cut it is the old file or the new one, and nothing but the file itself (and for a moment its
// ".tmp") is ever made beside it. A file that is not sound INI text gives what could be read of
// it, and the first sync keeps it as "<file>.bad" before a sound file takes its place.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    // ops: the system's own calls, or a test's that fail some of them.
    explicit IniSettingsStore(const QString& filePath, FileOps& ops = SystemFileOps());
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;
    ~IniSettingsStore() override;

    QString read(const QString& key, const QString& defaultValue) const override;
    void write(const QString& key, const QString& value) override;

    // Writes the file when anything was written since the last sync, or it has to be mended.
    Outcome sync() override;
    QString fileName() const;

private:
    struct Content;

    QString m_file;
    FileOps& m_ops;
    IniText m_text;
    bool m_changed = false;
    // What the file held when it was not sound: kept aside at the first sync, if it is still the
    // file there then.
    std::unique_ptr<Content> m_damaged;
};

}  // namespace clockwren
