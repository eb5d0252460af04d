// The deciphered object stream of a data file, straight into the reader:
// mutations reach the structure instead of being scrambled by the cipher.

#include "DataFileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadPlaintext(fuzz::Bytes(data, size));
  return 0;
}
