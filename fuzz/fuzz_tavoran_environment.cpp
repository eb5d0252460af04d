// The administration product's environment file (XML), read by the module
// as at start; what the module would write back at the end must read back
// to the same document.

#include <exception>

#include "TavoranFuzz.h"

namespace {

// The document the module writes for an environment at its end.
std::vector<uint8_t> Written(TTavoranEnvironment& environment) {
  TVelquinMemoryStream memory;
  TVelquinDataObjectXMLWriter writer(&environment.Context(), 0, memory);
  writer.WriteObjectList("Connections", environment.Connections());
  writer.WriteString("DefaultAlias", environment.DefaultAlias);
  writer.WriteByte("DefaultReportWriter", environment.DefaultReportWriter);
  writer.Flush();
  return memory.Data();
}

// A written document read the way the module reads its file.
std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& xml) {
  TTavoranEnvironment environment;
  try {
    TVelquinMemoryStream stream(xml);
    TVelquinDataObjectXMLReader reader(&environment.Context(), nullptr, nullptr, 0, stream);
    reader.ReadObjectList("Connections", environment.Connections());
    environment.DefaultAlias = reader.ReadString("DefaultAlias", environment.DefaultAlias);
    environment.DefaultReportWriter = static_cast<TTavoranReportWriter>(
        reader.ReadByte("DefaultReportWriter", environment.DefaultReportWriter));
  } catch (const std::exception&) {
    fuzz::Violated("the written environment does not read back");
  }
  return Written(environment);
}

fuzz::TSeeds MakeSeeds() {
  fuzz::TSeeds seeds;
  const fuzz::TTavoranMachine& machine = fuzz::TavoranMachine();
  // The module converts an old file and writes the XML form, as a real
  // installation does once.
  fuzz::Put(machine.EnvironmentFile, fuzz::OldEnvironmentFile());
  fuzz::StartModule();
  SaveEnvironment();
  seeds.emplace_back("two-connections", fuzz::Get(machine.EnvironmentFile));
  TTavoranEnvironment empty;
  seeds.emplace_back("no-connections", Written(empty));
  for (const char* xml :
       {"<?xml version=\"1.0\"?><Data><Connections>",
        "<Data><Connections><Item Class=\"TTavoranConnection\"/></Connections></Data>",
        "<Data><Connections><Items><Item Class=\"TFremd\"/></Items></Connections></Data>"}) {
    seeds.emplace_back("odd-" + std::to_string(seeds.size()), fuzz::Bytes(xml));
  }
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
  LoadEnvironment();
  if (!TavoranNewFormatLoaded()) return 0;
  const std::vector<uint8_t> first = Written(*TavoranEnvironment());
  if (ReadBack(first) != first) fuzz::Violated("the written environment reads back otherwise");
  return 0;
}
