// SPDX-License-Identifier: MIT
// Windows keeps its notification area for the whole session.
#include "ui/tray/tray_host.h"

namespace clockwren {

TrayHost::TrayHost(QObject* parent) : QObject(parent) {}

TrayHost::~TrayHost() = default;

bool TrayHost::present() const {
    return true;
}

void TrayHost::watchX11(bool /*watch*/) {}

void TrayHost::lookForX11() {}

void TrayHost::onWatcherRegistered() {}

void TrayHost::onHostRegistered() {}

}  // namespace clockwren
