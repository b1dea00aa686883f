#pragma once
// Secrets of the score service: random tokens (only their hashes are stored), password hashes
// (Argon2id) and constant-time comparison. Call Crypto::Init once before anything else.
#include <string>
#include <string_view>

namespace grainfall::server::Crypto {

bool Init();
// 256 random bits as 64 lowercase hexadecimal characters.
std::string RandomToken();
// What is stored for a token: its BLAKE2b-256 hash, in hexadecimal.
std::string TokenHash(std::string_view token);
bool LooksLikeToken(std::string_view text);
// A numeric id of 15 digits, like a social network's user ids.
std::string RandomNumericId();
// A random id of letters and digits (28 characters), like a sign-in service's uids.
std::string RandomUid();
std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);
bool ConstantTimeEquals(std::string_view a, std::string_view b);

} // namespace grainfall::server::Crypto
