#pragma once

#include <QString>
#include <memory>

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
};

// The store as an INI file: by default $XDG_CONFIG_HOME/Clockwren/Clockwren.ini on Linux,
// or any file given (tests).
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    explicit IniSettingsStore(const QString& filePath);
    ~IniSettingsStore() override;

    QString read(const QString& key, const QString& defaultValue) const override;
    void write(const QString& key, const QString& value) override;

    // Writes pending values to the file; false when the file cannot be written.
    bool sync();
    QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace clockwren
