#pragma once

// The data file's cipher: AES-128 in CBC mode over the complete 16-byte
// blocks, chained from an IV that is the encrypted zero block, and a tail
// shorter than a block enciphered by XOR with the encryption of the last
// complete ciphertext block. No padding: ciphertext and plaintext have the
// same length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "persistence/VelquinClasses.h"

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

  // The block function.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;

 private:
  void Cbc(uint8_t* data, size_t length, bool encrypt) const;
  std::array<uint8_t, 16> Key_{};
  std::array<uint8_t, 16> IV_{};
};

// Reads an enciphered file from its start as plaintext: one chunk at a time
// read into a block of its own and deciphered there, so that the file is
// never held whole and the bytes are read where they lie while the chunk is
// still in the cache. The file is not moved: reads go by offset.
class TVelquinDecipheringReader : public TVelquinReader {
 public:
  static constexpr size_t DefaultChunkSize = size_t{128} << 10;
  // size: the file's length; chunkSize is rounded up to whole blocks.
  TVelquinDecipheringReader(int fd, size_t size, size_t chunkSize = DefaultChunkSize,
                            const TVelquinFileCipher& cipher = TVelquinFileCipher());
  ~TVelquinDecipheringReader() override;
  TVelquinDecipheringReader(const TVelquinDecipheringReader&) = delete;
  TVelquinDecipheringReader& operator=(const TVelquinDecipheringReader&) = delete;

  bool HasMore() override { return Cur_ < End_ || Next_ < Size_; }
  void ReadBytes(void* buffer, int32_t count) override;
  int64_t Available() override { return (End_ - Cur_) + static_cast<int64_t>(Size_ - Next_); }

 private:
  void Refill();
  int Fd_;
  size_t Size_;
  size_t Full_;  // the length of the complete blocks
  size_t ChunkSize_;
  size_t Next_ = 0;  // offset of the next chunk
  std::unique_ptr<uint8_t[]> Buffer_;
  TVelquinFileCipher Cipher_;
  // The last complete ciphertext block read so far (the IV before the
  // first): the tail's key stream comes from it.
  std::array<uint8_t, 16> LastCipherBlock_;
  struct TContext;
  std::unique_ptr<TContext> Context_;
};
