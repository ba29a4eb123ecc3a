// SPDX-License-Identifier: MIT
#include "settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_identity.h"
#include "record/durable_file.h"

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

namespace {

QString userFile() {
    QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Clockwren"),
                   QStringLiteral("Clockwren"));
    return user.fileName();
}

const QString kStagingPrefix = QStringLiteral("clockwren-settings-");

// The "PID-STARTED" of a run in text, if that is what it is.
std::optional<RunIdentity> runIn(QStringView text);

// QSettings syncs what it writes: in memory (the session's runtime folder, or /dev/shm) that costs
// nothing. The working copies of runs that are gone (a kill) are removed here.
QString stagingTemplate() {
    QString base = QDir::tempPath();
    for (const QString& memory : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo folder(memory);
        if (!memory.isEmpty() && folder.isDir() && folder.isWritable()) {
            base = memory;
            break;
        }
    }
    QDir folder(base);
    for (const QString& name :
         folder.entryList({kStagingPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden)) {
        // "clockwren-settings-PID-STARTED-XXXXXX"
        const QStringView rest = QStringView(name).mid(kStagingPrefix.size());
        const qsizetype end = rest.lastIndexOf(u'-');
        const std::optional<RunIdentity> writer = end > 0 ? runIn(rest.left(end)) : std::nullopt;
        if (writer && !IsRunning(*writer)) {
            QDir(folder.filePath(name)).removeRecursively();
        }
    }
    const RunIdentity self = CurrentRun();
    return folder.filePath(kStagingPrefix + QString::number(self.pid) + QLatin1Char('-') +
                           QString::number(self.started) + QStringLiteral("-XXXXXX"));
}

// The file's bytes into a new file, with nothing synced (QFile::copy syncs the copy).
bool copyPlain(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    return out.write(bytes) == bytes.size();
}

bool allDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

std::optional<RunIdentity> runIn(QStringView text) {
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0 || !allDigits(text.left(dash)) || !allDigits(text.mid(dash + 1))) {
        return std::nullopt;
    }
    return RunIdentity{CurrentBoot(), text.left(dash).toLongLong(), text.mid(dash + 1).toULongLong()};
}

}  // namespace

// The store is the user's own file; no system-wide or organisation-wide file speaks for it.
IniSettingsStore::IniSettingsStore() : IniSettingsStore(userFile()) {}

IniSettingsStore::IniSettingsStore(const QString& filePath)
    : m_file(filePath), m_staging(std::make_unique<QTemporaryDir>(stagingTemplate())) {
    const QString staged = m_staging->filePath(QStringLiteral("Clockwren.ini"));
    m_damaged = !looksLikeIni(filePath);
    if (!m_damaged && (!QFile::exists(filePath) || copyPlain(filePath, staged))) {
        m_settings = std::make_unique<QSettings>(staged, QSettings::IniFormat);
        m_damaged = m_settings->status() == QSettings::FormatError;
        if (!m_damaged) {
            return;
        }
    }
    // What could be read of a damaged file, into a sound copy.
    QFile::remove(staged);
    m_settings = std::make_unique<QSettings>(staged, QSettings::IniFormat);
    load(QSettings(filePath, QSettings::IniFormat));
}

IniSettingsStore::~IniSettingsStore() = default;

void IniSettingsStore::load(const QSettings& file) {
    for (const QString& key : file.allKeys()) {
        m_settings->setValue(key, file.value(key));
    }
}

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
    m_changed = true;
}

void IniSettingsStore::removeLeftovers() const {
    const QFileInfo info(m_file);
    const QString prefix = info.fileName() + QLatin1Char('.');
    QDir folder = info.dir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (!entry.startsWith(prefix)) {
            continue;
        }
        const QStringView rest = QStringView(entry).mid(prefix.size());
        // QSettings' temporary file (six letters or digits after the name) and its lock file: the
        // store saves through neither, so whatever of them is there is left from a save cut short.
        const bool qtLeftover =
            rest == u"lock" || (rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](QChar c) {
                                    return c.isLetterOrNumber() && c.unicode() < 128;
                                }));
        if (qtLeftover) {
            folder.remove(entry);
            continue;
        }
        // This store's own: "<name>.PID-STARTED.tmp", of a run that is gone.
        if (!rest.endsWith(u".tmp")) {
            continue;
        }
        if (const std::optional<RunIdentity> writer = runIn(rest.chopped(4)); writer && !IsRunning(*writer)) {
            folder.remove(entry);
        }
    }
}

Outcome IniSettingsStore::sync() {
    const Outcome failed = Outcome::failure(m_file.toStdString());
    if (!m_changed && !m_damaged) {
        return {};
    }
    m_settings->sync();
    if (m_settings->status() == QSettings::FormatError) {
        // Damage QSettings met only now, while merging the file into the save; its status stays at
        // that error and would hide a failed write: what could be read goes into a fresh copy, and
        // the file is kept aside.
        std::vector<std::pair<QString, QVariant>> values;
        for (const QString& key : m_settings->allKeys()) {
            values.emplace_back(key, m_settings->value(key));
        }
        const QString staged = m_settings->fileName();
        m_settings.reset();
        QFile::remove(staged);
        m_settings = std::make_unique<QSettings>(staged, QSettings::IniFormat);
        for (const auto& [key, value] : values) {
            m_settings->setValue(key, value);
        }
        m_settings->sync();
        m_damaged = true;
    }
    if (m_settings->status() != QSettings::NoError) {
        return failed;
    }
    QFile laidOut(m_settings->fileName());
    if (!laidOut.open(QIODevice::ReadOnly)) {
        return failed;
    }
    const QByteArray text = laidOut.readAll();
    const std::filesystem::path path = m_file.toStdU16String();
    if (!CreateFoldersDurably(path.parent_path())) {
        return failed;
    }
    removeLeftovers();
    if (m_damaged) {
        // The damaged file moves aside whole, so whatever was written into it by hand stays there.
        const QString kept = m_file + QStringLiteral(".bad");
        QFile::remove(kept);
        if (!QFile::rename(m_file, kept)) {
            return failed;
        }
    }
    // A temporary file of this run's own: two copies that save at once never write into one file.
    const RunIdentity self = CurrentRun();
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(self.pid) + "-" + std::to_string(self.started) + ".tmp";
    if (!ReplaceFileDurably(path, std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                            SystemFileOps(), temporary)) {
        return failed;
    }
    m_damaged = false;
    m_changed = false;
    return {};
}

QString IniSettingsStore::fileName() const {
    return m_file;
}

}  // namespace clockwren
