// The spelling options file in the user's data folder, which any program the
// user runs may have written: read as the program reads it at start.

#include "FuzzSupport.h"
#include "options/unitOptions.h"

namespace {

std::vector<uint8_t> Saved(const std::vector<uint8_t>& bytes) {
  TVelquinOwned<TGradeluxOptions> options(new TGradeluxOptions);
  options->LoadFromBytes(bytes);
  return options->SaveToBytes();
}

fuzz::TSeeds MakeSeeds() {
  fuzz::TSeeds seeds;
  TVelquinOwned<TGradeluxOptions> options(new TGradeluxOptions);
  seeds.emplace_back("defaults-without-version", options->SaveToBytes());
  options->OptFileVersion = std::string(TGradeluxOptions::CurrentFileVersion);
  seeds.emplace_back("defaults", options->SaveToBytes());
  options->RechtschreibungAktiv = false;
  options->RechtschreibungWiederholt = true;
  options->OptFileVersion = std::string(300, 'v');  // a long text
  seeds.emplace_back("changed-long-version", options->SaveToBytes());
  // The version as the other scalar kinds a variant may hold: integer,
  // extended, identifier, then a damaged entry after the first option.
  const std::vector<uint8_t> head = {0x01, 14,  'O', 'p', 't', 'F', 'i', 'l',
                                     'e',  'V', 'e', 'r', 's', 'i', 'o', 'n'};
  auto withValue = [&](std::vector<uint8_t> value) {
    std::vector<uint8_t> bytes = head;
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0x00);
    return bytes;
  };
  seeds.emplace_back("version-integer", withValue({0x04, 0x39, 0x30, 0x00, 0x00}));
  seeds.emplace_back("version-extended", withValue({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x01, 0x40}));
  seeds.emplace_back("version-ident", withValue({0x07, 4, 'T', 'r', 'u', 'e'}));
  seeds.emplace_back("version-nil", withValue({0x0D}));
  std::vector<uint8_t> damaged = options->SaveToBytes();
  damaged.resize(damaged.size() / 2);
  seeds.emplace_back("truncated", damaged);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  fuzz::WriteSeedsIfAsked(MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Whatever was read, saving it must give a file that reads back to the
  // same options.
  const std::vector<uint8_t> first = Saved(fuzz::Bytes(data, size));
  if (Saved(first) != first) fuzz::Violated("saved options do not read back");
  return 0;
}
