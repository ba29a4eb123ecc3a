// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_store.h"

namespace clockwren {

// The store in memory, for tests: starts with the values given and remembers every read and
// write in order.
class MemorySettingsStore : public SettingsStore {
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(std::map<QString, QString> values) : m_values(std::move(values)) {}
    MemorySettingsStore(std::initializer_list<std::pair<const QString, QString>> values) : m_values(values) {}

    QString read(const QString& key, const QString& defaultValue) const override;
    void write(const QString& key, const QString& value) override;
    // Fails with the reason given to failSync, if any.
    Outcome sync() override;
    void failSync(std::string reason) { m_syncFailure = std::move(reason); }
    // The values as the last sync that went well left them: what a file would hold.
    const std::map<QString, QString>& synced() const { return m_synced; }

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
    std::string m_syncFailure;
    std::map<QString, QString> m_synced;
};

}  // namespace clockwren
