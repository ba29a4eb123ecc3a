// SPDX-License-Identifier: MIT
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/registry.h"

namespace clockwren {

namespace {

// The system's own registry, through advapi32.
class WindowsRegistry : public Registry {
public:
    long open(RegistryHandle root, const std::string& keyName, std::uint32_t access,
              RegistryHandle& key) override {
        HKEY opened = nullptr;
        const LONG r = RegOpenKeyExA(reinterpret_cast<HKEY>(root), keyName.c_str(), 0, access, &opened);
        // A failed open leaves 0, the value close() passes over.
        key = r == ERROR_SUCCESS ? reinterpret_cast<RegistryHandle>(opened) : 0;
        return r;
    }
    long query(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* buffer,
               std::uint32_t& size) override {
        // DWORD is unsigned long on Windows, a different type from std::uint32_t, so the call
        // needs locals of its own to point at.
        DWORD t = 0;
        DWORD s = size;
        const LONG r =
            RegQueryValueExA(reinterpret_cast<HKEY>(key), valueName.c_str(), nullptr, &t, buffer, &s);
        // Copied back whatever the result: after ERROR_MORE_DATA, s holds the size the value
        // needs, which the caller must see to enlarge its buffer.
        type = t;
        size = s;
        return r;
    }
    void close(RegistryHandle key) override {
        if (key != 0) {
            RegCloseKey(reinterpret_cast<HKEY>(key));
        }
    }
};

}  // namespace

std::unique_ptr<Registry> SystemRegistry() {
    return std::make_unique<WindowsRegistry>();
}

}  // namespace clockwren
