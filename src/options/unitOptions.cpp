#include "options/unitOptions.h"

#include <cstdio>

#include "options/unitGradelux.h"
#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinComponentStream.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinSafeWrite.h"

TGradeluxOptions* GradeluxOptions = nullptr;

namespace {
// A genuine options file is about 200 bytes; reading stops here, so a huge or
// endless file costs no more than this.
constexpr int64_t MaxOptionsFileSize = 64 * 1024;

// What the version variant shows of a value that is no text.
std::optional<std::string> VariantText(const TComponentValue& value) {
  if (value.IsEmpty()) return std::nullopt;
  if (value.IsText()) return value.Text;
  if (value.IsBoolean()) return value.Integer ? "True" : "False";
  if (value.IsInteger()) return std::to_string(value.Integer);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15Lg", value.Float);
  std::string text = buffer;
  for (char& c : text) {
    if (c == '.') c = ',';  // the German decimal separator, as everywhere
  }
  return text;
}

TPropInfo OptFileVersionProperty() {
  TPropInfo p;
  p.Name = "OptFileVersion";
  p.Kind = TTypeKind::tkVariant;
  p.GetStr = [](const TVelquinObject& o) {
    return static_cast<const TGradeluxOptions&>(o).OptFileVersion.value_or(std::string());
  };
  p.SetStr = [](TVelquinObject& o, std::string v) {
    static_cast<TGradeluxOptions&>(o).OptFileVersion = std::move(v);
  };
  return p;
}
}  // namespace

const TVelquinClass& TGradeluxOptions::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TGradeluxOptions>("TGradeluxOptions", &TVelquinPersistent::StaticClass())
          .Custom(OptFileVersionProperty())
          .Bool("RechtschreibungAktiv", &TGradeluxOptions::RechtschreibungAktiv)
          .Bool("RechtschreibungEingabe", &TGradeluxOptions::RechtschreibungEingabe)
          .Bool("RechtschreibungGross", &TGradeluxOptions::RechtschreibungGross)
          .Bool("RechtschreibungZahl", &TGradeluxOptions::RechtschreibungZahl)
          .Bool("RechtschreibungEmail", &TGradeluxOptions::RechtschreibungEmail)
          .Bool("RechtschreibungURL", &TGradeluxOptions::RechtschreibungURL)
          .Bool("RechtschreibungMischfaelle", &TGradeluxOptions::RechtschreibungMischfaelle)
          .Bool("RechtschreibungWiederholt", &TGradeluxOptions::RechtschreibungWiederholt)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TGradeluxOptions)

void TGradeluxOptions::LoadFromBytes(std::span<const uint8_t> bytes) {
  try {
    TComponentReader reader(bytes);
    reader.ReadListBegin();
    ReadComponentProperties(reader, *this, [this](const TPropInfo& prop, TComponentReader& r) {
      if (prop.Kind != TTypeKind::tkVariant) return false;
      OptFileVersion = VariantText(r.ReadVariant());
      return true;
    });
  } catch (const std::exception&) {
    // A damaged file ends reading silently; what was read stays.
  }
}

std::vector<uint8_t> TGradeluxOptions::SaveToBytes() const {
  TComponentWriter writer;
  writer.WriteListBegin();
  WriteComponentProperties(writer, *this, [this](const TPropInfo& prop, TComponentWriter& w) {
    if (prop.Kind != TTypeKind::tkVariant) return false;
    w.WriteString(OptFileVersion.value_or(std::string()));
    return true;
  });
  return writer.Bytes();
}

void TGradeluxOptions::LoadFromFile(const std::string& path) {
  if (path.empty()) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(MaxOptionsFileSize));
  try {
    // Through the file stream, which opens regular files only and never
    // waits: a FIFO in the file's place must not hold up the start.
    TVelquinFileStream in(path, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
    bytes.resize(static_cast<size_t>(in.Read(bytes.data(), MaxOptionsFileSize)));
  } catch (const std::exception&) {
    return;
  }
  LoadFromBytes(bytes);
}

void TGradeluxOptions::SaveToFile(const std::string& path) {
  OptFileVersion = std::string(CurrentFileVersion);
  try {
    // Private like every file of the user's Gradelux folders.
    WriteFileReplacing(path, SaveToBytes(), TVelquinFileModes::OwnerOnly);
  } catch (const std::exception&) {
    // Nothing is shown; the old file stays as it was.
  }
}

void TGradeluxOptions::Load() { LoadFromFile(OptFileName()); }

void TGradeluxOptions::Save() {
  const std::string& path = OptFileName();
  // The data folder belongs to the user and appears with the first file
  // written into it; a relative one (no home folder known) is not made in
  // whatever folder the program was started from.
  if (TVelquinFilePath::HasRoot(path)) {
    try {
      TVelquinFileSystem::ForceDirectories(TVelquinFilePath::ExtractDirectory(path));
    } catch (const std::exception&) {
      // The save below fails as well and is swallowed there.
    }
  }
  SaveToFile(path);
}

void CreateGradeluxOptions() {
  FreeGradeluxOptions();
  GradeluxOptions = new TGradeluxOptions;
}

void FreeGradeluxOptions() {
  VelquinFree(GradeluxOptions);
  GradeluxOptions = nullptr;
}
