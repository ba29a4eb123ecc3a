// SPDX-License-Identifier: MIT
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/record_location.h"

namespace clockwren {

std::filesystem::path RecordBaseFolder() {
    // Where the desktop's own autostart has always left the file.
    if (const char* home = std::getenv("HOME");
        home != nullptr && std::filesystem::path(home).is_absolute()) {
        return home;
    }
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    std::error_code noFolder;
    return std::filesystem::current_path(noFolder);
}

std::string_view RecordBaseFolderName() {
    return "ホームフォルダー";
}

bool HasRefusedCharacter(std::string_view name) {
    // Linux takes every byte but NUL; control characters (a pasted line break) are never meant.
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace clockwren
