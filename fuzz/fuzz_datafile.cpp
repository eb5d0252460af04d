// The enciphered data file as it arrives by e-mail or USB stick: deciphered
// in memory, then read like LoadFromFile reads it.

#include "DataFileFuzz.h"
#include "datafile/VelquinCrypt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TVelquinFileCipher cipher;
  std::vector<uint8_t> plain = fuzz::Bytes(data, size);
  cipher.Decrypt(plain.data(), plain.size());
  // The cipher keeps the length and must give back exactly the file it read.
  std::vector<uint8_t> cipherText = plain;
  cipher.Encrypt(cipherText.data(), cipherText.size());
  if (cipherText != fuzz::Bytes(data, size)) fuzz::Violated("cipher does not round-trip");
  fuzz::LoadPlaintext(std::move(plain));
  return 0;
}
