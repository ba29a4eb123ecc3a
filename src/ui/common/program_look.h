// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <future>
#include <vector>

namespace clockwren {

// The program's look made ready beside the toolkit's own start, each part on a thread of its own:
// the font system's set-up (its configuration and caches, most of the first font's cost) from the
// start's first lines, and the icon's images once the toolkit is there (their reader is the
// toolkit's, which must first know its main thread). The window's build then finds them done
// instead of making them in the user's way. The start holds one for the run (made once the
// termination signals are held, so its threads hold them too); without one, ProgramFont() and
// ProgramStartIcon() make their parts where they are first asked for.
class ProgramLookAside {
public:
    ProgramLookAside();
    ~ProgramLookAside();
    ProgramLookAside(const ProgramLookAside&) = delete;
    ProgramLookAside& operator=(const ProgramLookAside&) = delete;

    // The application object exists: the icon's images may be decoded now.
    void decodeIcon();

    // Waits for the font system's set-up, when one is under way.
    static void WaitForFonts();
    // The start icon's images when they were decoded aside, else none: the caller decodes them.
    static std::vector<QImage> TakeIconImages();
};

}  // namespace clockwren
