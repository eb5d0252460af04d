#include "datafile/VelquinCrypt.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "util/VelquinExceptions.h"

namespace {
std::string& PassphraseSetting() {
  static std::string value(DefaultFileCipherPassphrase);
  return value;
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

[[noreturn]] void CryptoFailure() {
  throw EVelquinException("Die Verschlüsselung ist fehlgeschlagen.");
}

// The chaining continues across chunks, so chunking changes nothing in the
// result; it only bounds the work per library call.
constexpr size_t ChunkSize = 8192;
}  // namespace

const std::string& FileCipherPassphrase() { return PassphraseSetting(); }

void SetFileCipherPassphrase(std::string passphrase) {
  PassphraseSetting() = std::move(passphrase);
}

TVelquinFileCipher::TVelquinFileCipher(std::string_view passphrase) {
  unsigned int length = 0;
  if (!EVP_Digest(passphrase.data(), passphrase.size(), Key_.data(), &length, EVP_md5(), nullptr) ||
      length != Key_.size()) {
    CryptoFailure();
  }
  const uint8_t zero[16] = {};
  EncryptBlock(zero, IV_.data());
}

void TVelquinFileCipher::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, Key_.data(), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) || !EVP_EncryptUpdate(ctx.get(), out, &n, in, 16) ||
      n != 16) {
    CryptoFailure();
  }
}

void TVelquinFileCipher::Cbc(uint8_t* data, size_t length, bool encrypt) const {
  if (length == 0) return;
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      !EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, Key_.data(), IV_.data(),
                         encrypt ? 1 : 0) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0)) {
    CryptoFailure();
  }
  for (size_t offset = 0; offset < length; offset += ChunkSize) {
    int chunk = static_cast<int>(std::min(ChunkSize, length - offset));
    int n = 0;
    if (!EVP_CipherUpdate(ctx.get(), data + offset, &n, data + offset, chunk) || n != chunk) {
      CryptoFailure();
    }
  }
}

void TVelquinFileCipher::Encrypt(uint8_t* data, size_t length) const {
  size_t full = length - length % 16;
  Cbc(data, full, true);
  if (full < length) {
    uint8_t stream[16];
    EncryptBlock(full >= 16 ? data + full - 16 : IV_.data(), stream);
    for (size_t i = full; i < length; ++i) data[i] ^= stream[i - full];
  }
}

void TVelquinFileCipher::Decrypt(uint8_t* data, size_t length) const {
  size_t full = length - length % 16;
  // The tail depends on the last complete ciphertext block, which decrypting
  // in place overwrites: handle it first.
  if (full < length) {
    uint8_t stream[16];
    EncryptBlock(full >= 16 ? data + full - 16 : IV_.data(), stream);
    for (size_t i = full; i < length; ++i) data[i] ^= stream[i - full];
  }
  Cbc(data, full, false);
}
