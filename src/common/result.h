// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>

namespace clockwren {

// Outcome of an operation that can fail for a reason the user must see (a file that cannot
// be written, say). A failure always carries the system's reason; success carries nothing.
class Outcome {
public:
    Outcome() = default;
    static Outcome failure(std::string reason) { return Outcome(std::move(reason)); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& reason() const { return m_reason; }

private:
    explicit Outcome(std::string reason) : m_failed(true), m_reason(std::move(reason)) {}

    bool m_failed = false;
    std::string m_reason;
};

}  // namespace clockwren
