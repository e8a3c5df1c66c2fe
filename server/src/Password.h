// Password storage: PBKDF2-HMAC-SHA256 with a random salt, so a copied
// database does not give away the passwords. Also the random tokens that name
// sessions and captures.
#pragma once

#include <string>

namespace refloom {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
std::string hashPassword(const std::string &password);

// Constant-time comparison against a stored hash; false for a malformed one.
bool verifyPassword(const std::string &password, const std::string &stored);

// Spends about the time a verification takes, so that a sign-in for an
// unknown address cannot be told apart by its timing.
void burnVerificationTime(const std::string &password);

// `bytes` random bytes from the system's generator, as lower-case hex.
std::string randomToken(size_t bytes);

} // namespace refloom
