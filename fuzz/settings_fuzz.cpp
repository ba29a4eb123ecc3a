// SPDX-License-Identifier: MIT
// The settings file from any INI text: it is read as QSettings reads it, and laid out after a
// save as QSettings would write it, byte for byte; whatever it holds, the values read are ones
// the program can use (a position on screen, any status, any option), and writing them and
// reading them back gives the same values, so a save never changes what the next run sees.
#include <unistd.h>

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "settings/ini_text.h"
#include "settings/option_set.h"
#include "settings/setting_keys.h"
#include "settings/settings_store.h"

namespace {

// A store of the texts written, read back by key.
class MapStore : public clockwren::SettingsStore {
public:
    QString read(const QString& key, const QString& defaultValue) const override {
        const auto it = m_values.find(key);
        return it == m_values.end() ? defaultValue : it->second;
    }
    void write(const QString& key, const QString& value) override { m_values[key] = value; }

private:
    std::map<QString, QString> m_values;
};

// Equal as stored: a value streamed from the file may be a NaN, unequal to itself.
QByteArray streamed(const QVariant& value) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool sameOptions(const clockwren::OptionSet& a, const clockwren::OptionSet& b) {
    return a.OptFormatDate == b.OptFormatDate && a.OptFormatDay == b.OptFormatDay &&
           a.OptFormatTime == b.OptFormatTime && a.OptDelimiter == b.OptDelimiter &&
           a.OptOperation == b.OptOperation && a.OptRecordFile == b.OptRecordFile &&
           a.OptServerHost == b.OptServerHost && a.OptServerPort == b.OptServerPort;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new name for every input: QSettings keeps the files it has read, by name.
    static int counter = 0;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("clockwren-fuzz-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".ini");
    {
        QFile out(QString::fromStdString(file.string()));
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
    }

    const QString name = QString::fromStdString(file.string());
    {
        const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        clockwren::IniText text(bytes);
        {
            QSettings qt(name, QSettings::IniFormat);
            const QStringList keys = qt.allKeys();
            FUZZ_CHECK(text.damaged() == (qt.status() == QSettings::FormatError));
            for (const QString& key : keys) {
                // QSettings cannot be asked for an empty key, nor one with "/" at its ends or twice.
                const bool askable = !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') &&
                                     !key.contains(QStringLiteral("//"));
                FUZZ_CHECK(!askable || streamed(text.value(key)) == streamed(qt.value(key)));
            }
            qt.setValue(QStringLiteral("Settings/Status"), QStringLiteral("True"));
            text.setValue(QStringLiteral("Settings/Status"), QStringLiteral("True"));
        }
        FUZZ_CHECK(text.layout() == bytesOf(name));
        // The file as it was, for the store below.
        QFile out(name);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(bytes) == bytes.size());
    }

    clockwren::OptionSet options;
    clockwren::WindowState window;
    {
        const clockwren::IniSettingsStore store(name);
        // Each key's conversion gives a value whose written text converts back to it.
        for (const clockwren::SettingKey& key : clockwren::kSettingKeys) {
            const clockwren::SettingValue value = clockwren::Convert(
                key.id, store.read(clockwren::NameOf(key.id), clockwren::DefaultTextOf(key.id)));
            FUZZ_CHECK(clockwren::Convert(key.id, clockwren::TextOf(value)) == value);
        }
        clockwren::FuncGetOpt(store, options);
        window = clockwren::ReadWindowState(store);
    }
    std::filesystem::remove(file);

    FUZZ_CHECK(window.left >= 0 && window.top >= 0);

    MapStore saved;
    clockwren::FuncPutOpt(saved, options);
    clockwren::WriteWindowState(saved, window.left, window.top, window.status);
    clockwren::OptionSet again;
    clockwren::FuncGetOpt(saved, again);
    FUZZ_CHECK(sameOptions(options, again));
    const clockwren::WindowState windowAgain = clockwren::ReadWindowState(saved);
    FUZZ_CHECK(windowAgain.left == window.left && windowAgain.top == window.top &&
               windowAgain.status == window.status);
    return 0;
}
