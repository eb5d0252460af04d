// The enciphered data file as it arrives by e-mail or USB stick: deciphered
// in memory, then read like LoadFromFile reads it.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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
  // Loading reads the file chunk by chunk: the same bytes, however the
  // chunks and reads are cut.
  static const int fd = memfd_create("fuzz_datafile", MFD_CLOEXEC);
  if (fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
    const size_t chunk = size > 0 ? 16 * (data[0] % 5 + 1) : 16;
    const int32_t piece = size > 1 ? data[1] % 37 + 1 : 1;
    TVelquinDecipheringReader reader(fd, size, chunk, cipher);
    std::vector<uint8_t> chunked;
    while (reader.HasMore()) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(piece, reader.Available()));
      chunked.resize(chunked.size() + static_cast<size_t>(n));
      reader.Read(chunked.data() + chunked.size() - static_cast<size_t>(n), n);
    }
    if (chunked != plain) fuzz::Violated("the chunked reader deciphers otherwise");
  }
  fuzz::LoadPlaintext(std::move(plain));
  return 0;
}
