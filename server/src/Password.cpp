/*
 * Stores passwords as self-describing PBKDF2-HMAC-SHA256 records, checks passwords against them,
 * and makes random hex tokens. hashPassword draws a fresh salt, derives the hash through derive,
 * and joins scheme, iteration count, salt and hash with '$'. verifyPassword splits such a record,
 * derives again with the stored count and salt, and compares in constant time. Both hex helpers
 * use lower case only, so fromHex rejects upper-case digits.
 */
#include "Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace refloom {

namespace {

// Written into every record, so changing it affects only new hashes; verification always uses the
// count read back from the record.
constexpr int kIterations = 200000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string toHex(const unsigned char *data, size_t n) {
  static const char *kHex = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
  }
  return out;
}

// Fails on odd length or any character outside 0-9 and a-f: "0aFF" fails at 'F'. On failure, out
// may already hold some decoded bytes.
bool fromHex(const std::string &hex, std::vector<unsigned char> &out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = hex[i + k];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else return false;
    }
    out.push_back(static_cast<unsigned char>(v));
  }
  return true;
}

// Throws rather than returning a partial buffer when OpenSSL reports failure, so callers never
// compare against an unfilled hash.
std::vector<unsigned char> derive(const std::string &password, const std::vector<unsigned char> &salt,
                                  int iterations, size_t length) {
  std::vector<unsigned char> out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                        out.data()) != 1)
    throw std::runtime_error("password hashing failed");
  return out;
}

} // namespace

std::string randomToken(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1)
    throw std::runtime_error("no random bytes available");
  return toHex(buf.data(), buf.size());
}

std::string hashPassword(const std::string &password) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes available");
  const auto hash = derive(password, salt, kIterations, kHashBytes);
  return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + toHex(salt.data(), salt.size()) + "$" +
         toHex(hash.data(), hash.size());
}

bool verifyPassword(const std::string &password, const std::string &stored) {
  const std::string prefix = "pbkdf2-sha256$";
  if (stored.compare(0, prefix.size(), prefix) != 0) return false;
  // a ends the iteration count and b ends the salt. "pbkdf2-sha256$1000$ab" has no third '$', so b
  // is npos and the record is rejected.
  const size_t a = stored.find('$', prefix.size());
  const size_t b = a == std::string::npos ? a : stored.find('$', a + 1);
  if (b == std::string::npos) return false;
  int iterations = 0;
  try {
    iterations = std::stoi(stored.substr(prefix.size(), a - prefix.size()));
  } catch (...) {
    return false;
  }
  std::vector<unsigned char> salt, expected;
  // The count must lie in 1..10,000,000 so a stored record cannot ask for an unbounded derivation.
  // An empty hash is refused because comparing zero bytes would report a match.
  if (iterations < 1 || iterations > 10000000 || !fromHex(stored.substr(a + 1, b - a - 1), salt) ||
      !fromHex(stored.substr(b + 1), expected) || expected.empty())
    return false;
  // The derived length follows the stored hash, so records with hashes of other lengths still
  // verify.
  const auto actual = derive(password, salt, iterations, expected.size());
  return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

void burnVerificationTime(const std::string &password) {
  // The result is discarded; only the cost of one derivation at the default count and length
  // matters here.
  derive(password, std::vector<unsigned char>(kSaltBytes, 0), kIterations, kHashBytes);
}

} // namespace refloom
