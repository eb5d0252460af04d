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

void TVelquinFileCipher::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length,
                                       const uint8_t* previous) const {
  if (length == 0) return;
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, Key_.data(), previous) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0)) {
    CryptoFailure();
  }
  int n = 0;
  if (!EVP_DecryptUpdate(ctx.get(), out, &n, in, static_cast<int>(length)) ||
      n != static_cast<int>(length)) {
    CryptoFailure();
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

// ---- TVelquinDecryptingStream -------------------------------------------------

TVelquinDecryptingStream::TVelquinDecryptingStream(TVelquinStream& source,
                                                   const TVelquinFileCipher& cipher)
    : Source_(source), Cipher_(cipher), Start_(source.Position()) {
  Size_ = std::max<int64_t>(0, source.GetSize() - Start_);
}

void TVelquinDecryptingStream::LoadChunk(int64_t offset) {
  const int64_t start = offset - offset % ChunkSize;
  const int64_t length = std::min(ChunkSize, Size_ - start);
  const int64_t full = Size_ - Size_ % 16;
  // The block before the chunk chains its first block (the IV at the start).
  const int64_t before = start == 0 ? 0 : 16;
  Cipher16_.resize(static_cast<size_t>(16 + length));
  uint8_t* cipher = Cipher16_.data() + 16;
  if (start == 0) std::memcpy(Cipher16_.data(), Cipher_.IV().data(), 16);
  Source_.SetPosition(Start_ + start - before);
  const int64_t want = before + length;
  if (Source_.Read(Cipher16_.data() + 16 - before, want) != want) {
    throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  }
  Chunk_.resize(static_cast<size_t>(length));
  const int64_t blocks = std::max<int64_t>(0, std::min(length, full - start));
  Cipher_.DecryptBlocks(cipher, Chunk_.data(), static_cast<size_t>(blocks), Cipher16_.data());
  if (blocks < length) {
    // The tail: XOR with the encryption of the last complete ciphertext block.
    uint8_t stream[16];
    Cipher_.EncryptBlock(cipher + blocks - 16, stream);
    for (int64_t i = blocks; i < length; ++i)
      Chunk_[static_cast<size_t>(i)] = cipher[i] ^ stream[i - blocks];
  }
  ChunkStart_ = start;
}

int64_t TVelquinDecryptingStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (count > 0 && Position_ < Size_) {
    if (ChunkStart_ < 0 || Position_ < ChunkStart_ ||
        Position_ >= ChunkStart_ + static_cast<int64_t>(Chunk_.size())) {
      LoadChunk(Position_);
    }
    const int64_t at = Position_ - ChunkStart_;
    const int64_t n = std::min(count, static_cast<int64_t>(Chunk_.size()) - at);
    std::memcpy(out + done, Chunk_.data() + at, static_cast<size_t>(n));
    done += n;
    count -= n;
    Position_ += n;
  }
  return done;
}

int64_t TVelquinDecryptingStream::Write(const void*, int64_t) {
  throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
}

int64_t TVelquinDecryptingStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? Position_
                                                    : Size_;
  Position_ = std::max<int64_t>(0, base + offset);
  return Position_;
}

void TVelquinDecryptingStream::SetSize(int64_t) {
  throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
}
