#include "settings/settings_store.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace clockwren {

namespace {

const QString kGroup = QStringLiteral("Settings");

QString groupKey(const QString& key) {
    return kGroup + QLatin1Char('/') + key;
}

// Whether the file's lines are all ones an INI file can hold: blank, a comment, a section in
// brackets or a key with "=". QSettings reports some damage only when a save reads the file again.
bool looksLikeIni(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return true;  // a missing file is a first run, not damage
    }
    const QByteArray bytes = f.readAll();
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[') ? !line.contains(']') : !line.contains('=')) {
            return false;
        }
    }
    return true;
}

}  // namespace

IniSettingsStore::IniSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Clockwren"), QStringLiteral("Clockwren"))) {
    // The store is the user's own file; no system-wide or organisation-wide file speaks for it.
    m_settings->setFallbacksEnabled(false);
    m_damaged = m_settings->status() == QSettings::FormatError || !looksLikeIni(m_settings->fileName());
}

IniSettingsStore::IniSettingsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)),
      m_damaged(m_settings->status() == QSettings::FormatError || !looksLikeIni(filePath)) {}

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

Outcome IniSettingsStore::sync() {
    if (m_damaged) {
        // The damaged file moves aside whole, so whatever was written into it by hand stays there.
        const QString file = m_settings->fileName();
        const QString kept = file + QStringLiteral(".bad");
        QFile::remove(kept);
        if (!QFile::rename(file, kept)) {
            return Outcome::failure(file.toStdString());
        }
        reopen();
        m_damaged = false;
    }
    m_settings->sync();
    if (m_settings->status() == QSettings::FormatError) {
        // Damage QSettings met only now, while merging the file into the save. Its status stays at
        // that first error and would hide a failed write: save once more from a fresh start.
        reopen();
        m_settings->sync();
    }
    if (m_settings->status() != QSettings::NoError) {
        return Outcome::failure(m_settings->fileName().toStdString());
    }
    return {};
}

void IniSettingsStore::reopen() {
    // What could be read of the file and what was written since, in the section the program uses.
    std::vector<std::pair<QString, QVariant>> values;
    m_settings->beginGroup(kGroup);
    for (const QString& key : m_settings->childKeys()) {
        values.emplace_back(key, m_settings->value(key));
    }
    m_settings->endGroup();
    const QString file = m_settings->fileName();
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        m_settings->setValue(groupKey(key), value);
    }
}

QString IniSettingsStore::fileName() const {
    return m_settings->fileName();
}

}  // namespace clockwren
