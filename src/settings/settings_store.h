#pragma once

#include <QString>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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

// The store in memory, for tests: starts with the values given and remembers every read and
// write in order.
class MemorySettingsStore : public SettingsStore {
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(std::map<QString, QString> values) : m_values(std::move(values)) {}
    MemorySettingsStore(std::initializer_list<std::pair<const QString, QString>> values) : m_values(values) {}

    QString read(const QString& key, const QString& defaultValue) const override;
    void write(const QString& key, const QString& value) override;

    bool contains(const QString& key) const { return m_values.count(key) != 0; }
    QString value(const QString& key) const;  // empty when missing
    const std::map<QString, QString>& values() const { return m_values; }
    // Keys read, and key/text pairs written, in the order it happened.
    const std::vector<QString>& readKeys() const { return m_reads; }
    const std::vector<std::pair<QString, QString>>& writes() const { return m_writes; }

private:
    std::map<QString, QString> m_values;
    mutable std::vector<QString> m_reads;
    std::vector<std::pair<QString, QString>> m_writes;
};

}  // namespace clockwren
