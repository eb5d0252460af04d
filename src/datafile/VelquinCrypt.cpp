/*
 * Implements the data file's cipher and a reader that deciphers a file one chunk at a time.
 * TVelquinFileCipher hashes the pass phrase with MD5 to get a 16-byte AES key and makes its IV by
 * encrypting the zero block under that key. It then runs AES-128-CBC over the whole blocks and
 * masks a short tail by XOR with the encryption of the preceding ciphertext block.
 * TVelquinDecipheringReader keeps one CBC context for the whole file, so each Refill continues the
 * chain of the chunk before. It also remembers the last complete ciphertext block, so a tail can
 * be unmasked whenever its chunk arrives.
 */
#include "datafile/VelquinCrypt.h"

#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "util/VelquinExceptions.h"

namespace {
// A function-local static is initialised on first use, whatever order other files' statics are
// built in.
std::string& PassphraseSetting() {
  static std::string value(DefaultFileCipherPassphrase);
  return value;
}

// Lets every early exit, including the throw from CryptoFailure, free the OpenSSL context.
struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// Every OpenSSL failure in this file ends here with one fixed message, so callers cannot tell the
// failing step apart.
[[noreturn]] void CryptoFailure() {
  throw EVelquinException("Die Verschlüsselung ist fehlgeschlagen.");
}

// The chaining continues across chunks, so chunking changes nothing in the
// result; it only bounds the work per library call.
constexpr size_t ChunkSize = 8192;
}  // namespace

const std::string& FileCipherPassphrase() { return PassphraseSetting(); }

// Only ciphers constructed after this call see the new phrase; existing ones keep the key they
// derived.
void SetFileCipherPassphrase(std::string passphrase) {
  PassphraseSetting() = std::move(passphrase);
}

TVelquinFileCipher::TVelquinFileCipher(std::string_view passphrase) {
  unsigned int length = 0;
  // MD5 yields exactly 16 bytes, which is what the length check against Key_ expects; any other
  // length counts as a failure.
  if (!EVP_Digest(passphrase.data(), passphrase.size(), Key_.data(), &length, EVP_md5(), nullptr) ||
      length != Key_.size()) {
    CryptoFailure();
  }
  const uint8_t zero[16] = {};
  // The IV depends only on the pass phrase, so files enciphered under the same phrase share it.
  EncryptBlock(zero, IV_.data());
}

// Each call uses a fresh ECB context with padding off, so exactly 16 bytes go in and 16 come out.
// It is the key-stream source for tails, both here and in the reader.
void TVelquinFileCipher::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, Key_.data(), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) || !EVP_EncryptUpdate(ctx.get(), out, &n, in, 16) ||
      n != 16) {
    CryptoFailure();
  }
}

// length must be a multiple of 16, because padding is off; callers pass only the whole-block part.
// Zero returns early, before any context is made.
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
    // chunk is at most 8192, so the cast to the int that OpenSSL takes cannot overflow.
    int chunk = static_cast<int>(std::min(ChunkSize, length - offset));
    int n = 0;
    if (!EVP_CipherUpdate(ctx.get(), data + offset, &n, data + offset, chunk) || n != chunk) {
      CryptoFailure();
    }
  }
}

void TVelquinFileCipher::Encrypt(uint8_t* data, size_t length) const {
  // For example, length 37 gives full 32: two blocks are chained and 5 tail bytes are XORed.
  // Length 5 gives full 0, so the tail is masked with the encrypted IV.
  size_t full = length - length % 16;
  // CBC must run before the tail, so that data + full - 16 already holds the ciphertext the tail's
  // key stream comes from.
  Cbc(data, full, true);
  if (full < length) {
    uint8_t stream[16];
    EncryptBlock(full >= 16 ? data + full - 16 : IV_.data(), stream);
    for (size_t i = full; i < length; ++i) data[i] ^= stream[i - full];
  }
}

// Mirrors Encrypt, so that Decrypt(Encrypt(x)) gives x; the tail's XOR is its own inverse.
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

// ---- TVelquinDecipheringReader ----------------------------------------------

struct TVelquinDecipheringReader::TContext {
  CtxPtr Ctx;
};

TVelquinDecipheringReader::TVelquinDecipheringReader(int fd, size_t size, size_t chunkSize,
                                                     const TVelquinFileCipher& cipher)
    : Fd_(fd),
      Size_(size),
      Full_(size - size % 16),
      // Whole blocks, and no more than the file needs.
      ChunkSize_(std::min(std::max<size_t>(16, (chunkSize + 15) / 16 * 16),
                          std::max<size_t>(16, (size + 15) / 16 * 16))),
      Buffer_(new uint8_t[ChunkSize_]),
      Cipher_(cipher),
      LastCipherBlock_(cipher.IV()),
      Context_(std::make_unique<TContext>()) {
  Context_->Ctx.reset(EVP_CIPHER_CTX_new());
  // The IV goes in only here; from then on the context carries the chain from each Refill into the
  // next.
  if (!Context_->Ctx ||
      !EVP_DecryptInit_ex(Context_->Ctx.get(), EVP_aes_128_cbc(), nullptr, cipher.Key().data(),
                          cipher.IV().data()) ||
      !EVP_CIPHER_CTX_set_padding(Context_->Ctx.get(), 0)) {
    CryptoFailure();
  }
  // An empty buffer makes the first ReadBytes call Refill.
  Cur_ = End_ = Buffer_.get();
}

TVelquinDecipheringReader::~TVelquinDecipheringReader() = default;

void TVelquinDecipheringReader::Refill() {
  if (Next_ >= Size_) throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  const size_t length = std::min(ChunkSize_, Size_ - Next_);
  uint8_t* data = Buffer_.get();
  for (size_t done = 0; done < length;) {
    // pread can return fewer bytes than asked, so the loop continues until the chunk is complete.
    const ssize_t n = ::pread(Fd_, data + done, length - done, static_cast<off_t>(Next_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EVelquinFileHandleError();
    }
    // The file shrank since its length was taken.
    if (n == 0) throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
    done += static_cast<size_t>(n);
  }
  // Complete blocks in this chunk; a chunk ends on a block boundary, so only
  // the last one holds the tail.
  const size_t full = std::min(length, Full_ - std::min(Full_, Next_));
  // This copy must come before decryption, because the in-place decryption below overwrites the
  // ciphertext.
  if (full > 0) std::memcpy(LastCipherBlock_.data(), data + full - 16, 16);
  if (full < length) {
    uint8_t stream[16];
    Cipher_.EncryptBlock(LastCipherBlock_.data(), stream);
    for (size_t i = full; i < length; ++i) data[i] ^= stream[i - full];
  }
  // Decrypts in pieces of at most 8192 bytes, so each length fits the int that OpenSSL takes.
  for (size_t offset = 0; offset < full; offset += ChunkSize) {
    const int piece = static_cast<int>(std::min(ChunkSize, full - offset));
    int n = 0;
    if (!EVP_DecryptUpdate(Context_->Ctx.get(), data + offset, &n, data + offset, piece) ||
        n != piece) {
      CryptoFailure();
    }
  }
  Next_ += length;
  Cur_ = data;
  End_ = data + length;
}

void TVelquinDecipheringReader::ReadBytes(void* buffer, int32_t count) {
  if (count <= 0) return;
  // A length beyond what the file holds is a damaged stream.
  if (count > Available()) {
    throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  }
  auto* out = static_cast<uint8_t*>(buffer);
  auto left = static_cast<size_t>(count);
  while (left > 0) {
    if (Cur_ == End_) Refill();
    const size_t k = std::min(left, static_cast<size_t>(End_ - Cur_));
    std::memcpy(out, Cur_, k);
    Cur_ += k;
    out += k;
    left -= k;
  }
}
