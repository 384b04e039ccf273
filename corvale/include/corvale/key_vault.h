#pragma once

#include <string_view>

namespace corvale::KeyVault {

// Deletes the API key that an earlier version kept under the identifier `id` (a UUID). No earlier
// version on this platform kept keys, so nothing is stored to delete; like any outcome of the
// removal, that is not reported.
void deleteKey(std::string_view id) noexcept;

}  // namespace corvale::KeyVault
