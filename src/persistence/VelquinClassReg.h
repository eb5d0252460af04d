#pragma once

// The one registry from stream class names to classes.

#include <string>
#include <string_view>
#include <unordered_map>

#include "persistence/VelquinRTTI.h"

class TVelquinClassRegistry {
 public:
  // Raises EVelquinSingletonError when a registry already exists.
  TVelquinClassRegistry();
  ~TVelquinClassRegistry();
  TVelquinClassRegistry(const TVelquinClassRegistry&) = delete;
  TVelquinClassRegistry& operator=(const TVelquinClassRegistry&) = delete;

  // The first registration under a name stays.
  void RegisterClass(const TVelquinClass& cls);
  bool IsRegistered(const TVelquinClass& cls) const;
  // Exact, case-sensitive lookup; nullptr when unknown.
  const TVelquinClass* FindClass(std::string_view name) const;

 private:
  // Looked up by the name as it lies in the stream, without a copy.
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, const TVelquinClass*, THash, std::equal_to<>> Entries_;
};

// The single registry, made on first use.
TVelquinClassRegistry& VelquinClassRegistry();
