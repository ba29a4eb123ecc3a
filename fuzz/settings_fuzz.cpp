// SPDX-License-Identifier: MIT
// The settings conversions from any INI text: whatever the file holds, the values read are ones
// the program can use (a position on screen, any status, any option), and writing them and
// reading them back gives the same values, so a save never changes what the next run sees.
#include <unistd.h>

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_check.h"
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

    clockwren::OptionSet options;
    clockwren::WindowState window;
    {
        const clockwren::IniSettingsStore store(QString::fromStdString(file.string()));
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
