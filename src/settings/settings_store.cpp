#include "settings/settings_store.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace clockwren {

namespace {

const QString kGroup = QStringLiteral("Settings");

QString groupKey(const QString& key) {
    return kGroup + QLatin1Char('/') + key;
}

}  // namespace

IniSettingsStore::IniSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Clockwren"), QStringLiteral("Clockwren"))) {
    // The store is the user's own file; no system-wide or organisation-wide file speaks for it.
    m_settings->setFallbacksEnabled(false);
}

IniSettingsStore::IniSettingsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::read(const QString& key, const QString& defaultValue) const {
    const QVariant v = m_settings->value(groupKey(key));
    if (!v.isValid()) {
        return defaultValue;
    }
    // A hand-edited value with an unquoted comma comes back as a list; keep it as one text.
    if (v.typeId() == QMetaType::QStringList) {
        return v.toStringList().join(QStringLiteral(", "));
    }
    return v.toString();
}

void IniSettingsStore::write(const QString& key, const QString& value) {
    m_settings->setValue(groupKey(key), value);
}

bool IniSettingsStore::sync() {
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString IniSettingsStore::fileName() const {
    return m_settings->fileName();
}

}  // namespace clockwren
