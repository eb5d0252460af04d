// The update-information file, fetched from a server or a configured path:
// read, then its version compared with the installed one.

#include <exception>

#include "FuzzSupport.h"
#include "persistence/VelquinClasses.h"
#include "update/VelquinUpdate.h"
#include "util/VelquinStrUtils.h"

namespace {

// The seeds are a complete package, then two packages with the second element's name in lower case
// and a non-numeric size. Next comes a version with empty, negative and over-32-bit parts beside a
// negative size and a file name climbing out of its folder. The last is a document cut off inside
// its first element.
fuzz::TSeeds MakeSeeds() {
  fuzz::TSeeds seeds;
  for (const char* xml :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UpdateInformation>\n  <UpdatePackage "
        "Product=\"Gradelux\" ProductVersion=\"6.0.1.12\" SetupFileName=\"GradeluxSetup.run\" "
        "SetupSize=\"1048576\" SetupURL=\"https://example.org/GradeluxSetup.run\" "
        "SetupSHA256=\"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\"/>\n"
        "</UpdateInformation>\n",
        "<U><UpdatePackage Product=\"A\" ProductVersion=\"1\"/><updatepackage "
        "Product=\"Gradelux\" ProductVersion=\"99.99.99.99\" SetupSize=\"x\"/></U>",
        "<U><UpdatePackage ProductVersion=\"6..0.-1.4294967296\" SetupSize=\"-5\" "
        "SetupFileName=\"../../etc/passwd\"/></U>",
        "<U><UpdatePackage Product=\"Gradelux\""}) {
    seeds.emplace_back("update-" + std::to_string(seeds.size()), fuzz::Bytes(xml));
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  fuzz::WriteSeedsIfAsked(MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh object per input, so no field carries over from an earlier run.
  TVelquinUpdateInfo info;
  // Input that fails to load ends the run quietly; only exceptions derived from std::exception are
  // caught, and any other kind leaves the function.
  try {
    TVelquinMemoryStream stream(fuzz::Bytes(data, size));
    info.LoadFromStream(stream);
  } catch (const std::exception&) {
    return 0;
  }
  // Maps any comparison result to -1, 0 or 1, so results of 5 and 1 both count as greater.
  auto sign = [](int n) { return (n > 0) - (n < 0); };
  if (sign(CompareVersions(info.ProductVersion, "6.0.0.1")) !=
      -sign(CompareVersions("6.0.0.1", info.ProductVersion))) {
    fuzz::Violated("version comparison is not antisymmetric");
  }
  return 0;
}
