// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

namespace clockwren {

// A registry key handle as the registry functions take it; predefined roots are sign-extended
// 32-bit values, as on 64-bit Windows.
using RegistryHandle = std::intptr_t;

inline constexpr RegistryHandle kHkeyLocalMachine = static_cast<std::int32_t>(0x80000002U);

// Result codes and value types the program looks at.
inline constexpr long kRegistrySuccess = 0;
inline constexpr long kRegistryNotFound = 2;         // ERROR_FILE_NOT_FOUND
inline constexpr long kRegistryMoreData = 234;       // ERROR_MORE_DATA: the value does not fit
inline constexpr std::uint32_t kRegistryText = 1;    // REG_SZ
inline constexpr std::uint32_t kRegistryNumber = 4;  // REG_DWORD

// Access rights: reading needs query value, enumerate sub-keys, notify and read control.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyCreateLink = 0x0020;
inline constexpr std::uint32_t kKeyRead = 0x20019;

// The three registry operations the About dialog uses. Names are in the system's ANSI code page.
class Registry {
public:
    virtual ~Registry() = default;
    // kRegistrySuccess with the opened key in key; any other result is a failure (key then 0).
    virtual long open(RegistryHandle root, const std::string& keyName, std::uint32_t access,
                      RegistryHandle& key) = 0;
    // Reads value valueName into buffer; size is the buffer's size on entry and the value's size
    // on return. A value larger than the buffer gives kRegistryMoreData.
    virtual long query(RegistryHandle key, const std::string& valueName, std::uint32_t& type,
                       unsigned char* buffer, std::uint32_t& size) = 0;
    virtual void close(RegistryHandle key) = 0;
};

// Away from Windows there is no registry. This answers the one value the About dialog needs:
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSINFO, value "PATH", as the full path of
// the first desktop system-information program found on the search path. Every other key or
// value is missing.
class PortableRegistry : public Registry {
public:
    // Looked for in this order; all are Debian packages:
    //   hardinfo (any desktop), kinfocenter (KDE), mate-system-monitor (MATE, "System" tab),
    //   gnome-system-monitor (GNOME), lshw-gtk (hardware list), cpu-x (processor and board).
    static QStringList defaultPrograms();

    // searchPaths empty: the folders of PATH.
    explicit PortableRegistry(QStringList programs = defaultPrograms(), QStringList searchPaths = {});

    long open(RegistryHandle root, const std::string& keyName, std::uint32_t access,
              RegistryHandle& key) override;
    long query(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* buffer,
               std::uint32_t& size) override;
    void close(RegistryHandle key) override;

private:
    QStringList m_programs;
    QStringList m_searchPaths;
};

// The registry of this machine: advapi32 on Windows, PortableRegistry elsewhere.
std::unique_ptr<Registry> SystemRegistry();

}  // namespace clockwren
