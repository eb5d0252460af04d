#pragma once

// What both data-file targets do with a plaintext object stream: load it as
// the program does, and when it loads, check that what the program would
// save from it loads again and saves to the same bytes.

#include <exception>

#include "FuzzSupport.h"
#include "datafile/unitData.h"

namespace fuzz {

inline std::vector<uint8_t> SavedPlaintext(TGradeluxDatei& file) {
  TVelquinMemoryStream out;
  file.SaveToStream(out);
  return out.Data();
}

inline bool Load(TGradeluxDatei& file, std::vector<uint8_t> plain) {
  try {
    TVelquinMemoryStream stream(std::move(plain));
    file.LoadFromStream(stream);
    return true;
  } catch (const std::exception&) {
    return false;  // refused: the program shows the load message
  }
}

// What the program writes after loading these bytes and loading its own
// output again.
inline std::vector<uint8_t> SaveReloadSave(const std::vector<uint8_t>& saved) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  if (!Load(*file, saved)) Violated("a saved data file does not load");
  return SavedPlaintext(*file);
}

inline void LoadPlaintext(std::vector<uint8_t> plain) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  if (!Load(*file, std::move(plain))) return;
  // A file the program accepted must survive being saved: what it writes
  // loads again and keeps its content. A sorted list whose elements compare
  // equal reverses on every load (each one goes before its equals), so it is
  // every second save that must repeat the bytes.
  const std::vector<uint8_t> first = SavedPlaintext(*file);
  const std::vector<uint8_t> second = SaveReloadSave(first);
  if (second.size() != first.size()) Violated("saving a loaded data file changes its size");
  if (second != first && SaveReloadSave(second) != first) {
    Violated("saving a loaded data file is not stable");
  }
}

}  // namespace fuzz
