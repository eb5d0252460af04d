#pragma once

// The data file's cipher: AES-128 in CBC mode over the complete 16-byte
// blocks, chained from an IV that is the encrypted zero block, and a tail
// shorter than a block enciphered by XOR with the encryption of the last
// complete ciphertext block. No padding: ciphertext and plaintext have the
// same length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/VelquinStreams.h"

// The pass phrase the office's files are enciphered with. A setting, so that
// it is not a constant in the code; this is its default.
inline constexpr std::string_view DefaultFileCipherPassphrase = "58KWt&9";
const std::string& FileCipherPassphrase();
void SetFileCipherPassphrase(std::string passphrase);

class TVelquinFileCipher {
 public:
  explicit TVelquinFileCipher(std::string_view passphrase = FileCipherPassphrase());
  // Both work in place.
  void Encrypt(uint8_t* data, size_t length) const;
  void Decrypt(uint8_t* data, size_t length) const;

  const std::array<uint8_t, 16>& Key() const { return Key_; }
  const std::array<uint8_t, 16>& IV() const { return IV_; }

  // The block function, and CBC decryption of complete blocks chained from a
  // given previous ciphertext block (in and out may be the same).
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length, const uint8_t* previous) const;

 private:
  void Cbc(uint8_t* data, size_t length, bool encrypt) const;
  std::array<uint8_t, 16> Key_{};
  std::array<uint8_t, 16> IV_{};
};

// The plaintext of an enciphered stream, deciphered while it is read, from
// the source's position at construction to its end. Reading a data file this
// way needs no second copy of it in memory. Seeking is supported anywhere:
// each chunk is deciphered from the ciphertext block before it.
class TVelquinDecryptingStream : public TVelquinStream {
 public:
  TVelquinDecryptingStream(TVelquinStream& source, const TVelquinFileCipher& cipher);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;  // raises: read-only
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return Size_; }
  void SetSize(int64_t size) override;  // raises: read-only

 private:
  void LoadChunk(int64_t offset);
  static constexpr int64_t ChunkSize = 64 * 1024;  // a multiple of the block size
  TVelquinStream& Source_;
  const TVelquinFileCipher& Cipher_;
  int64_t Start_;
  int64_t Size_;
  int64_t Position_ = 0;
  std::vector<uint8_t> Cipher16_;  // the ciphertext of a chunk with the block before it
  std::vector<uint8_t> Chunk_;
  int64_t ChunkStart_ = -1;
};
