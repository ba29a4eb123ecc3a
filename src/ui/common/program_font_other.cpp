#include "ui/common/program_font.h"

namespace clockwren {

// Windows always has its UI font; elsewhere without fontconfig the toolkit chooses.
QString SystemJapaneseFamily() {
    return {};
}

}  // namespace clockwren
