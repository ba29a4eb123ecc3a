// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace clockwren::testing {

enum class Missing { File, Folder };

// The user's text for a file, or the folder of a file, that is not there. POSIX: the program's own
// Japanese text. Windows: the system's own text in the user's language, as FormatMessageW has it.
inline std::string MissingReason(Missing what) {
#ifdef _WIN32
    const DWORD code = what == Missing::File ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    wchar_t text[512] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             GetUserDefaultUILanguage(), text, 512, nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) {
        --n;
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
#else
    static_cast<void>(what);
    return "ファイルまたはフォルダーが見つかりません";
#endif
}

}  // namespace clockwren::testing
