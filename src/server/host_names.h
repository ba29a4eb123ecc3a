// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace clockwren {

// Whether host is an IPv4 or IPv6 address as written, with nothing to look up.
bool IsNumericAddress(const std::string& host);

// The addresses of a host name, each once, as text; blocks for as long as the name servers take.
// False with error when there are none.
bool LookUpHost(const std::string& name, std::vector<std::string>& addresses, std::string& error);

}  // namespace clockwren
