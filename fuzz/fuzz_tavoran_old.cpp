// The administration product's environment file in its old binary format:
// the module falls back to it when the file is no XML, reads what it can and
// converts the connections.

#include "TavoranFuzz.h"

namespace {

fuzz::TSeeds MakeSeeds() {
  const std::vector<uint8_t> old = fuzz::OldEnvironmentFile();
  fuzz::TSeeds seeds = {{"two-connections", old},
                        {"truncated", std::vector<uint8_t>(old.begin(), old.begin() + 60)}};
  // An entry no connection publishes stops reading after the alias.
  std::vector<uint8_t> unknown = {0x01};
  for (const std::string& text : {std::string("DefaultAlias"), std::string("x"),
                                  std::string("Unbekannt"), std::string("y")}) {
    if (text.size() == 1) unknown.push_back(0x06);
    unknown.push_back(static_cast<uint8_t>(text.size()));
    unknown.insert(unknown.end(), text.begin(), text.end());
  }
  unknown.push_back(0x00);
  seeds.emplace_back("unknown-property", unknown);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TavoranMachine();
  fuzz::WriteSeedsIfAsked(MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Put(fuzz::TavoranMachine().EnvironmentFile, fuzz::Bytes(data, size));
  fuzz::StartModule();
  const TOldTavoranEnvironment* old = OldTavoranEnvironment();
  const TTavoranEnvironment* environment = TavoranEnvironment();
  // Every connection read from the old file becomes one of the environment.
  if (old && environment && !TavoranNewFormatLoaded() &&
      static_cast<size_t>(const_cast<TTavoranEnvironment*>(environment)->Connections().Count()) !=
          old->Connections.size()) {
    fuzz::Violated("converted connections differ in number");
  }
  return 0;
}
