/*
 * Deleting a key does nothing here; any name is accepted and ignored.
 */
#include "corvale/key_vault.h"

namespace corvale::KeyVault {

void deleteKey(std::string_view) noexcept {}

}  // namespace corvale::KeyVault
