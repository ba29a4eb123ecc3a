// SPDX-License-Identifier: MIT
#include "platform/registry.h"

#include <QStandardPaths>

#include <cstring>

namespace clockwren {

namespace {

// The one key the portable layer knows; the handle it hands out for it.
constexpr RegistryHandle kMsinfoKey = 1;

bool sameName(const std::string& a, const char* b) {
    // Registry names are compared without regard to letter case.
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList PortableRegistry::defaultPrograms() {
    return {QStringLiteral("hardinfo"),
            QStringLiteral("kinfocenter"),
            QStringLiteral("mate-system-monitor"),
            QStringLiteral("gnome-system-monitor"),
            QStringLiteral("lshw-gtk"),
            QStringLiteral("cpu-x")};
}

PortableRegistry::PortableRegistry(QStringList programs, QStringList searchPaths)
    : m_programs(std::move(programs)), m_searchPaths(std::move(searchPaths)) {}

long PortableRegistry::open(RegistryHandle root, const std::string& keyName, std::uint32_t /*access*/,
                            RegistryHandle& key) {
    // Cleared before the checks, so a failed open leaves 0 in the caller's handle.
    key = 0;
    // The whole key name has to match, in any letter case: "software\microsoft\shared
    // tools\msinfo" is found, while its parent key or a name with a closing backslash is not.
    if (root != kHkeyLocalMachine || !sameName(keyName, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO")) {
        return kRegistryNotFound;
    }
    key = kMsinfoKey;
    return kRegistrySuccess;
}

long PortableRegistry::query(RegistryHandle key, const std::string& valueName, std::uint32_t& type,
                             unsigned char* buffer, std::uint32_t& size) {
    if (key != kMsinfoKey || !sameName(valueName, "PATH")) {
        return kRegistryNotFound;
    }
    QString found;
    for (const QString& program : m_programs) {
        // An empty m_searchPaths makes findExecutable search the folders of PATH. It gives an
        // absolute path, or an empty string when there is no such program, so the first hit in
        // list order wins.
        found = QStandardPaths::findExecutable(program, m_searchPaths);
        if (!found.isEmpty()) {
            break;
        }
    }
    if (found.isEmpty()) {
        return kRegistryNotFound;
    }
    const QByteArray text = found.toLocal8Bit();
    // "/usr/bin/hardinfo" has 17 bytes, so needed is 18. With a buffer of 17 the caller gets
    // kRegistryMoreData, 18 in size and an untouched buffer, and can ask again with enough room.
    const auto needed = static_cast<std::uint32_t>(text.size() + 1);  // with its closing NUL
    type = kRegistryText;
    if (needed > size) {
        size = needed;
        return kRegistryMoreData;
    }
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(text.size()));
    buffer[text.size()] = 0;
    size = needed;
    return kRegistrySuccess;
}

// The handle is a fixed number with no resource behind it, so there is nothing to release.
void PortableRegistry::close(RegistryHandle /*key*/) {}

}  // namespace clockwren
