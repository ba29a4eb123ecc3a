// SPDX-License-Identifier: MIT
#include "settings/settings_store.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <string>

#include "record/durable_file.h"

namespace clockwren {

namespace {

const QString kGroup = QStringLiteral("Settings");

QString groupKey(const QString& key) {
    return kGroup + QLatin1Char('/') + key;
}

// Where QSettings keeps the user's own file of the application; no system-wide or
// organisation-wide file speaks for it. Fixed at the first use, as QSettings fixes its paths.
QString userFile() {
    static const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                          QStringLiteral("Clockwren"), QStringLiteral("Clockwren"))
                                    .fileName();
    return file;
}

std::filesystem::path pathOf(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

}  // namespace

// What the file held when it was read: the bytes, or that there was none, or something that
// could not be read as a file (no permission to read it, a folder, a FIFO).
struct IniSettingsStore::Content {
    enum class Kind { Missing, Bytes, Unreadable };
    Kind kind = Kind::Missing;
    QByteArray bytes;

    bool operator==(const Content& other) const { return kind == other.kind && bytes == other.bytes; }

    static Content of(const std::filesystem::path& file, FileOps& ops) {
        FileOps::Handle handle = -1;
        FileOps::Info info;
        if (ops.open(file, FileOps::Access::Read, handle) != 0) {
            return {ops.stat(file, info) == 0 ? Kind::Unreadable : Kind::Missing, {}};
        }
        Content content{Kind::Bytes, {}};
        if (ops.fstat(handle, info) != 0 || info.kind != FileOps::Kind::Regular) {
            content.kind = Kind::Unreadable;
        }
        for (char buffer[16384]; content.kind == Kind::Bytes;) {
            std::size_t got = 0;
            if (ops.read(handle, static_cast<std::uint64_t>(content.bytes.size()), buffer, sizeof buffer,
                         got) != 0) {
                content.kind = Kind::Unreadable;
            } else if (got == 0) {
                break;
            } else {
                content.bytes.append(buffer, static_cast<qsizetype>(got));
            }
        }
        ops.close(handle);
        return content;
    }
};

QString SettingsNotSavedText(const Outcome& failed) {
    return QStringLiteral("設定を保存できませんでした。\n") + QString::fromStdString(failed.reason());
}

IniSettingsStore::IniSettingsStore() : IniSettingsStore(userFile()) {}

IniSettingsStore::IniSettingsStore(const QString& filePath, FileOps& ops) : m_file(filePath), m_ops(ops) {
    const Content content = Content::of(pathOf(filePath), m_ops);
    m_text = IniText(content.bytes);
    if (content.kind == Content::Kind::Unreadable || m_text.damaged()) {
        m_damaged = std::make_unique<Content>(content);
    }
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::read(const QString& key, const QString& defaultValue) const {
    const QVariant v = m_text.value(groupKey(key));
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
    // The same text again leaves the file as it is: an end that changed nothing saves nothing.
    const QVariant held = m_text.value(groupKey(key));
    if (held.isValid() && held.typeId() == QMetaType::QString && held.toString() == value) {
        return;
    }
    m_text.setValue(groupKey(key), value);
    m_changed = true;
}

Outcome IniSettingsStore::sync() {
    if (!m_changed && !m_damaged) {
        return {};
    }
    const auto failed = [this](const std::string& why) {
        return Outcome::failure(m_file.toStdString() + " (" + why + ")");
    };
    const std::filesystem::path file = pathOf(m_file);
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (Outcome made = CreateFoldersDurably(folder, m_ops); !made) {
        return failed(made.reason());
    }
    // Another copy of the program saving now writes the same temporary file: one after the other.
    const FolderLock turn(folder, m_ops);
    // The damaged file moves aside whole, so whatever was written into it by hand stays there;
    // a sound file another copy has put in its place since stays where it is.
    if (m_damaged && Content::of(file, m_ops) == *m_damaged) {
        std::filesystem::path kept = file;
        kept += ".bad";
        if (const int code = m_ops.rename(file, kept); code != 0) {
            return failed(m_ops.reason(code));
        }
    }
    const QByteArray bytes = m_text.layout();
    if (Outcome replaced = ReplaceFileDurably(
            file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), m_ops);
        !replaced) {
        return failed(replaced.reason());
    }
    m_damaged.reset();
    m_changed = false;
    return {};
}

QString IniSettingsStore::fileName() const {
    return m_file;
}

}  // namespace clockwren
