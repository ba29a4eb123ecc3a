// SPDX-License-Identifier: MIT
#include "server/local_offset.h"

namespace clockwren {

// Takes the offset from tm_gmtoff, which localtime_r fills for that moment.
long LocalOffsetAt(std::time_t when, std::tm& local) {
    if (::localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

}  // namespace clockwren
