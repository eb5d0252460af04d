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
