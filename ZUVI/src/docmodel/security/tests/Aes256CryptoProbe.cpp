// A program of its own for the AES-256 crypto module's tests: authenticates
// the revision 6 fixture with its user password and prints the file key, or
// the error the handler gave. Exit 0 with the key, 1 when the password was
// refused, 2 on an error.
#include <exception>
#include <iostream>

#include "FixtureCases.h"
#include "security/CryptAlgorithmFactory.h"

using namespace securitytest;

int main() {
  for (const FixtureCase& c : LoadFixtureCases()) {
    if (c.name != "r6-user") continue;
    try {
      auto handler = CreateCryptAlgorithm(ParametersOf(c), c.id);
      if (!handler->AuthenticateUserPassword(Wide(c.user))) {
        std::cout << "refused\n";
        return 1;
      }
      std::cout << "key " << ToHex(handler->GetEncryptionKey()) << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cout << "error: " << e.what() << "\n";
      return 2;
    }
  }
  std::cout << "error: no r6-user fixture\n";
  return 2;
}
