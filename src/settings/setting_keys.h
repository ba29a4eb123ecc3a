// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace clockwren {

// The keys of section "Settings", named as they are stored.
enum class Setting : std::size_t {
    MainLeft,
    MainTop,
    Status,
    OptFormatDate,
    OptFormatDay,
    OptFormatTime,
    OptDelimiter,
    OptOperation,
    OptRecordFile,
    OptServerHost,
    OptServerPort,
    TrayIcon,
};

// How a key's stored text becomes its value.
enum class Conversion {
    Real32,   // decimal real, with exponent, to a float; not a number or beyond a float: 0
    Boolean,  // "True" / "False" in any case; a number: 0 is false, any other true; anything else true
    Int16,    // plain decimal, a fraction rounded halves-to-even; letters or beyond 16 bits: the default
    Text,     // the text unchanged
    Port,     // TextValue rounded halves-to-even, 32-bit; beyond 32 bits: the default
};

struct SettingKey {
    Setting id;
    std::string_view name;
    // The text a read yields when the key is missing; it then goes through the conversion.
    std::string_view defaultText;
    Conversion conversion;
};

// Every key, in the order the program writes them at shut-down: the window state, then the option
// set in the order FuncGetOpt reads and FuncPutOpt writes it.
inline constexpr std::array<SettingKey, 11> kSettingKeys{{
    {Setting::MainLeft, "MainLeft", "0", Conversion::Real32},
    {Setting::MainTop, "MainTop", "0", Conversion::Real32},
    {Setting::Status, "Status", "True", Conversion::Boolean},
    {Setting::OptFormatDate, "OptFormatDate", "0", Conversion::Int16},
    {Setting::OptFormatDay, "OptFormatDay", "4", Conversion::Int16},
    {Setting::OptFormatTime, "OptFormatTime", "0", Conversion::Int16},
    {Setting::OptDelimiter, "OptDelimiter", "0", Conversion::Int16},
    {Setting::OptOperation, "OptOperation", "0", Conversion::Int16},
    {Setting::OptRecordFile, "OptRecordFile", "IN-OUT.txt", Conversion::Text},
    {Setting::OptServerHost, "OptServerHost", "127.0.0.1", Conversion::Text},
    {Setting::OptServerPort, "OptServerPort", "50000", Conversion::Port},
}};

constexpr bool settingKeysInIdOrder() {
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        if (static_cast<std::size_t>(kSettingKeys[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(settingKeysInIdOrder(), "kSettingKeys is indexed by Setting");

// The status icon's switch. Not among the keys every shut-down writes: it is stored once the user
// has switched the icon, so everybody else's settings file stays as it was.
inline constexpr SettingKey kTrayIconKey{Setting::TrayIcon, "TrayIcon", "True", Conversion::Boolean};

constexpr const SettingKey& KeyOf(Setting s) {
    return s == Setting::TrayIcon ? kTrayIconKey : kSettingKeys[static_cast<std::size_t>(s)];
}

// The three window keys and the eight option keys, each in table order.
inline constexpr std::span<const SettingKey> kWindowKeys{kSettingKeys.data(), 3};
inline constexpr std::span<const SettingKey> kOptionKeys{kSettingKeys.data() + 3, 8};

QString NameOf(Setting s);
QString DefaultTextOf(Setting s);

// A key's value after its conversion: float for Real32, bool for Boolean, std::int16_t for Int16,
// QString for Text, std::int32_t for Port.
using SettingValue = std::variant<float, bool, std::int16_t, QString, std::int32_t>;

// The stored text (or the default's) of a key, converted by the key's conversion.
SettingValue Convert(Setting s, const QString& text);
// The text the program writes for a value: decimal digits, the shortest exact real, "True" or
// "False", a text unchanged.
QString TextOf(const SettingValue& value);

}  // namespace clockwren
