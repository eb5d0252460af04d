/*
 * Keeps one registry from stream class names to class descriptions. Its constructor refuses a
 * second live instance, VelquinClassRegistry creates one on first use, and lookups take a
 * string_view without copying.
 */
#include "persistence/VelquinClassReg.h"

#include "util/VelquinExceptions.h"

namespace {
TVelquinClassRegistry* Instance = nullptr;
}

TVelquinClassRegistry::TVelquinClassRegistry() {
  if (Instance) {
    throw EVelquinSingletonError(VelquinFormat(
        "Eine zweite Instanz der Klasse \"%s\" ist nicht erlaubt.", {"TVelquinClassRegistry"}));
  }
  Instance = this;
}

TVelquinClassRegistry::~TVelquinClassRegistry() {
  if (Instance == this) Instance = nullptr;
}

void TVelquinClassRegistry::RegisterClass(const TVelquinClass& cls) {
  Entries_.try_emplace(cls.Name, &cls);
}

bool TVelquinClassRegistry::IsRegistered(const TVelquinClass& cls) const {
  // Matches by name only, so it is also true for a different class that shares the name.
  return Entries_.count(cls.Name) != 0;
}

const TVelquinClass* TVelquinClassRegistry::FindClass(std::string_view name) const {
  auto it = Entries_.find(name);
  return it == Entries_.end() ? nullptr : it->second;
}

TVelquinClassRegistry& VelquinClassRegistry() {
  // Lives until the program ends, after every user of it.
  static TVelquinClassRegistry* registry = Instance ? Instance : new TVelquinClassRegistry;
  return *registry;
}
