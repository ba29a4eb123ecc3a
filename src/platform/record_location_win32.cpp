// SPDX-License-Identifier: MIT
#include <string_view>
#include <system_error>

#include "platform/record_location.h"

namespace clockwren {

std::filesystem::path RecordBaseFolder() {
    // The folder the startup shortcut's "Start in" names.
    std::error_code noFolder;
    return std::filesystem::current_path(noFolder);
}

std::string_view RecordBaseFolderName() {
    return "作業フォルダー";
}

bool HasRefusedCharacter(std::string_view name) {
    constexpr std::string_view kRefused = "<>\"|?*";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F || kRefused.find(name[i]) != std::string_view::npos) {
            return true;
        }
        // A colon only after the drive letter ("C:\").
        if (name[i] == ':' && i != 1) {
            return true;
        }
    }
    return false;
}

}  // namespace clockwren
