// SPDX-License-Identifier: MIT
// The server module's one exported function, and the sender it makes.
#include <utility>

#include "server/server_module.h"

#if defined(_WIN32)
#define CLOCKWREN_MODULE_EXPORT __declspec(dllexport)
#else
// Keeps the function visible to a lookup by name even when the module is built with hidden
// symbols.
#define CLOCKWREN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace clockwren {
namespace {

class SenderInModule final : public ModuleSender {
public:
    SenderInModule(SenderConfig config, ServerSender::Listener listener)
        : m_sender(std::move(config), std::move(listener)) {}
    void stamped() override { m_sender.stamped(); }
    bool finish(std::chrono::milliseconds deadline) override { return m_sender.finish(deadline); }

private:
    // Held by value, so destroying the ModuleSender destroys the sender with it.
    ServerSender m_sender;
};

std::unique_ptr<ModuleSender> OpenSender(const SenderConfig& config, ServerSender::Listener listener) {
    return std::make_unique<SenderInModule>(config, std::move(listener));
}

// The 2 counts the entries after it and must grow with each one added, as callers check it before
// using a later entry.
const ServerModuleEntries kEntries{2, &OpenSender, &ReadMonthDays};

}  // namespace
}  // namespace clockwren

// C linkage keeps the name unmangled, to match kServerModuleEntryName.
extern "C" CLOCKWREN_MODULE_EXPORT const clockwren::ServerModuleEntries* clockwren_server_module(
    std::uint32_t version) {
    static_assert(std::is_same_v<decltype(&clockwren_server_module), clockwren::ServerModuleEntry>);
    // Asking for 1 or 2 gives the table, asking for 3 gives null.
    return version <= clockwren::kEntries.version ? &clockwren::kEntries : nullptr;
}
