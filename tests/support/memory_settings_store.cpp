// SPDX-License-Identifier: MIT
#include "support/memory_settings_store.h"

namespace clockwren {

// Keeps the settings in one map and logs the reads and writes beside it. A sync that goes well
// copies the whole map to m_synced, so a value written after it shows in synced() only once
// another sync succeeds.
QString MemorySettingsStore::read(const QString& key, const QString& defaultValue) const {
    m_reads.push_back(key);
    const auto it = m_values.find(key);
    return it == m_values.end() ? defaultValue : it->second;
}

void MemorySettingsStore::write(const QString& key, const QString& value) {
    m_values[key] = value;
    m_writes.emplace_back(key, value);
}

Outcome MemorySettingsStore::sync() {
    if (!m_syncFailure.empty()) {
        return Outcome::failure(m_syncFailure);
    }
    m_synced = m_values;
    return {};
}

QString MemorySettingsStore::value(const QString& key) const {
    const auto it = m_values.find(key);
    return it == m_values.end() ? QString() : it->second;
}

}  // namespace clockwren
