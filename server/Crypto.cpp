/*
 * Wraps libsodium for making random tokens and ids, hashing tokens and passwords, and comparing
 * secrets. Tokens get a fast unkeyed hash because they are already long and random, while
 * passwords go through the slow, salted Argon2id.
 */
#include "server/Crypto.h"

#include <sodium.h>

#include <cctype>

namespace grainfall::server::Crypto {

// libsodium returns 1 when it is already initialised, so a repeated call also gives true.
bool Init() { return sodium_init() >= 0; }

namespace {
std::string Hex(const unsigned char* bytes, std::size_t n) {
    // sodium_bin2hex also writes a terminating zero, so 32 bytes need room for 65 characters; the
    // zero is dropped afterwards.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}
} // namespace

std::string RandomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    std::string token = Hex(bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

std::string TokenHash(std::string_view token) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    return Hex(hash, sizeof hash);
}

bool LooksLikeToken(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string RandomNumericId() {
    // The first digit is 1 to 9, so the id keeps its 15 digits when read as a number.
    std::string id(1, static_cast<char>('1' + randombytes_uniform(9)));
    while (id.size() < 15) id += static_cast<char>('0' + randombytes_uniform(10));
    return id;
}

std::string RandomUid() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    while (id.size() < 28) id += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return id;
}

std::string HashPassword(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // Hashing fails when its memory cannot be had. Callers must treat the empty result as an
        // error and not store it.
        return {};
    }
    return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // The lengths must match first, because sodium_memcmp reads the same number of bytes from both
    // sides.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace grainfall::server::Crypto
