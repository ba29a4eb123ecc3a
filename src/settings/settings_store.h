#pragma once

#include <QString>
#include <memory>

#include "common/result.h"

class QSettings;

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
    // A new QSettings on the same file, holding the values of the section read and written so far.
    void reopen();

    std::unique_ptr<QSettings> m_settings;
    // The file was not sound INI text when it was read. QSettings keeps reporting that as its
    // status, so a save through it could not tell its own failure apart from it.
    bool m_damaged = false;
};

}  // namespace clockwren
