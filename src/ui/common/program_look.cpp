// SPDX-License-Identifier: MIT
#include "ui/common/program_look.h"

#include <system_error>

#include "ui/common/program_font.h"
#include "ui/common/program_icon.h"

namespace clockwren {

namespace {

// Set and read on the window's thread only; the work itself runs on the threads.
std::future<void> g_fonts;
std::future<std::vector<QImage>> g_icon;

template <typename T, typename F>
std::future<T> aside(F work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return {};  // no thread to be had: the part is made where it is asked for
    }
}

}  // namespace

ProgramLookAside::ProgramLookAside() {
    g_fonts = aside<void>(&PrepareFontLookup);
}

void ProgramLookAside::decodeIcon() {
    if (!g_icon.valid()) {
        g_icon = aside<std::vector<QImage>>([] { return ProgramIconImages(1, kStartIconSize); });
    }
}

ProgramLookAside::~ProgramLookAside() {
    // A start that ends before its window (a second start, a missing display) waits for the
    // threads here, not at the process's end, where the toolkit is gone.
    WaitForFonts();
    (void)TakeIconImages();
}

void ProgramLookAside::WaitForFonts() {
    if (g_fonts.valid()) {
        g_fonts.get();
    }
}

std::vector<QImage> ProgramLookAside::TakeIconImages() {
    return g_icon.valid() ? g_icon.get() : std::vector<QImage>{};
}

}  // namespace clockwren
