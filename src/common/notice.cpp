// SPDX-License-Identifier: MIT
#include "common/notice.h"

#include <atomic>
#include <cstdio>

namespace clockwren {

namespace {

void toStderr(std::string_view text) {
    // The view need not end in a null, so its length bounds the print.
    std::fprintf(stderr, "clockwren: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::atomic<NoticeSink> g_sink{&toStderr};

}  // namespace

void SetNoticeSink(NoticeSink sink) {
    // Null brings the stderr sink back, so Notice() can call what it loads unchecked.
    g_sink.store(sink != nullptr ? sink : &toStderr);
}

void Notice(std::string_view text) {
    g_sink.load()(text);
}

}  // namespace clockwren
