// The administration product's paths file (XML in its program folder), read
// at every start of the environment module.

#include "TavoranFuzz.h"

namespace {

// The seeds cover a well-formed paths file, entry names in other letter cases and nested at
// several depths, an empty value followed by a second entry of the same name, an element left
// open, and a DTD entity with character references, a comment and a CDATA section.
fuzz::TSeeds MakeSeeds() {
  fuzz::TSeeds seeds;
  for (const char* xml :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Paths>\n  <Entry "
        "Name=\"TavoranEnvironmentFolder\" Value=\"/srv/tavoran/env\"/>\n  <Entry "
        "Name=\"TavoranOptionsFolder\" Value=\"/srv/tavoran/opt\"/>\n</Paths>\n",
        "<Paths><Group><Sub><Entry Name=\"tavoranenvironmentfolder\" "
        "Value=\"/srv/anderswo\"/></Sub></Group></Paths>",
        "<a><b><entry Name=\"TavoranEnvironmentFolder\" Value=\"/x\"/></b><entry "
        "Name=\"TAVORANOPTIONSFOLDER\" Value=\"/y\"/></a>",
        "<a><Entry Name=\"TavoranEnvironmentFolder\" Value=\"\"/><Entry "
        "Name=\"TavoranEnvironmentFolder\" Value=\"/falsch\"/></a>",
        "<a><Entry Name=\"TavoranEnvironmentFolder\" Value=\"/x\">",
        "<!DOCTYPE a [<!ENTITY e \"/entity\">]><a><Entry Name=\"TavoranOptionsFolder\" "
        "Value=\"&e;&#x2F;&amp;\"/><!-- x --><![CDATA[<Entry>]]></a>"}) {
    // seeds.size() counts the seeds already added, so the names run paths-0, paths-1 and onwards.
    seeds.emplace_back("paths-" + std::to_string(seeds.size()), fuzz::Bytes(xml));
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
  // Each input replaces the paths file in the bin folder before the module starts, so the start
  // reads exactly these bytes.
  fuzz::Put(fuzz::TavoranMachine().BinFolder + "/Tavoran.paths", fuzz::Bytes(data, size));
  fuzz::StartModule();
  // Whatever the input holds, malformed or not, the module must end its start with both file names
  // non-empty.
  if (TavoranPaths().EnvironmentFileName.empty() || TavoranPaths().OptFileName.empty()) {
    fuzz::Violated("a paths file left the module without its files");
  }
  return 0;
}
