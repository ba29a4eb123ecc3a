// SPDX-License-Identifier: MIT
// Stand-in program for the launcher tests on Windows: leaves "<its own path>.started" beside
// itself, so a test sees that this very file was started.
#include <windows.h>

#include <string>

int main() {
    std::wstring self(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0 || n >= self.size()) {
        return 1;
    }
    self.resize(n);
    const HANDLE h = CreateFileW((self + L".started").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 1;
    }
    CloseHandle(h);
    return 0;
}
