// SPDX-License-Identifier: MIT
#include "record/stamp.h"

namespace clockwren {

std::string_view StampKindText(StampKind kind) {
    return kind == StampKind::In ? "IN" : "OUT";
}

// kind goes in as given, unchecked; the CR LF is left to AppendLine, which ends the line it
// writes.
std::string StampLine(const LocalTime& t, std::string_view kind) {
    std::string line = DateOf(t);
    line += ' ';
    line += TimeOf(t);
    line += ' ';
    line += kind;
    return line;
}

}  // namespace clockwren
