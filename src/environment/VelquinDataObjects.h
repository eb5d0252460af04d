#pragma once

// Data objects: objects with a GUID as identity that live in a context which
// finds them by that GUID, and that are written to and read from XML field by
// field, each object naming its own fields.
//
// Ownership: data objects are TVelquinObject heap objects with an owner count
// (VelquinFree releases one reference). A context's registry only refers to
// its objects. An object the reader finds again by its GUID and hands to a
// second owning place gets one more reference, so no XML can make two owners
// free one object. Objects that ReadObjectReference has to make are kept
// alive by the context (by the reader when it has none) until it dies.
//
// XML texts are UTF-8; in memory texts are Windows-1252 bytes as everywhere.

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "persistence/VelquinClasses.h"
#include "persistence/VelquinContainers.h"
#include "persistence/VelquinTypes.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinStrUtils.h"

class TVelquinArrayList;
class TVelquinDataObject;
class TVelquinDataObjectContext;
class TVelquinDataObjectList;
class TVelquinDataObjectReader;
class TVelquinDataObjectWriter;
class TVelquinDataObjectXMLReader;

// A text that does not convert to the value asked for.
VELQUIN_EXCEPTION(EVelquinXMLConvertError, EVelquinException)
// Input that is no well-formed XML document.
VELQUIN_EXCEPTION(EVelquinXMLParseError, EVelquinException)

namespace VelquinDataObjectMessages {
inline constexpr std::string_view TagExpected = "Fehler beim Einlesen: XML-Tag %s erwartet.";
inline constexpr std::string_view AttributeExpected =
    "Fehler beim Einlesen: XML-Attribut %s erwartet.";
inline constexpr std::string_view NoClassName = "Kein Klassenname gefunden.";
inline constexpr std::string_view ClassNotRegistered = "Klasse \"%s\" wurde nicht registriert.";
inline constexpr std::string_view SecondInstance =
    "Eine zweite Instanz der Klasse \"%s\" ist nicht erlaubt.";
}  // namespace VelquinDataObjectMessages

// ---- GUIDs -------------------------------------------------------------------

// The text forms are GuidToText and TextToGuid of the value types.
// A new GUID from the system's generator.
TGuid NewGuid();

struct TGuidHash {
  size_t operator()(const TGuid& guid) const;
};

// ---- Objects -----------------------------------------------------------------

class TVelquinOwnedObject : public TVelquinObject {
 public:
  explicit TVelquinOwnedObject(TVelquinObject* owner = nullptr) : Owner_(owner) {}
  // Not owned: the object that holds this one.
  TVelquinObject* Owner() const { return Owner_; }
  void SetOwner(TVelquinObject* owner) { Owner_ = owner; }

 private:
  TVelquinObject* Owner_;
};

class TVelquinAbstractDataObject : public TVelquinOwnedObject {
 public:
  TVelquinAbstractDataObject(TVelquinDataObjectContext* context, TVelquinObject* owner)
      : TVelquinOwnedObject(owner), Context_(context) {}
  // Not owned; may be none.
  TVelquinDataObjectContext* Context() const { return Context_; }

 protected:
  friend class TVelquinDataObjectContext;
  TVelquinDataObjectContext* Context_;
};

// How a data class is made by name: with a new GUID, or with the GUID read.
struct TVelquinDataClass {
  std::string Name;
  std::function<TVelquinDataObject*(TVelquinDataObjectContext*, TVelquinObject* owner)> Create;
  std::function<TVelquinDataObject*(TVelquinDataObjectContext*, TVelquinObject* owner,
                                    const TGuid& id)>
      CreateWithID;
};

// The data class of T, made from its two constructors
// T(context, owner) and T(context, owner, id).
template <class T>
TVelquinDataClass MakeDataClass(std::string name) {
  TVelquinDataClass cls;
  cls.Name = std::move(name);
  cls.Create = [](TVelquinDataObjectContext* context,
                  TVelquinObject* owner) -> TVelquinDataObject* { return new T(context, owner); };
  cls.CreateWithID = [](TVelquinDataObjectContext* context, TVelquinObject* owner,
                        const TGuid& id) -> TVelquinDataObject* {
    return new T(context, owner, id);
  };
  return cls;
}

// Declares the data class of a concrete data object class; define
// StaticDataClass() with MakeDataClass<Name>("Name").
#define VELQUIN_DATA_CLASS(Name)                     \
 public:                                             \
  static const TVelquinDataClass& StaticDataClass(); \
  const TVelquinDataClass& DataClass() const override { return StaticDataClass(); }

class TVelquinDataObject : public TVelquinAbstractDataObject {
 public:
  // A new GUID from the system's generator.
  TVelquinDataObject(TVelquinDataObjectContext* context, TVelquinObject* owner);
  // The given GUID, as read from XML.
  TVelquinDataObject(TVelquinDataObjectContext* context, TVelquinObject* owner, const TGuid& id);
  // Leaves the context's registry.
  ~TVelquinDataObject() override;

  // ELF hash of the GUID's text form.
  uint32_t HashCode() const override;
  // Another data object with the same ID.
  bool Equals(const TVelquinObject* other) const override;

  virtual const TVelquinDataClass& DataClass() const = 0;
  // The name written to and looked up in the XML.
  const std::string& DataClassName() const { return DataClass().Name; }
  virtual void ReadFrom(TVelquinDataObjectReader& reader) = 0;
  virtual void WriteTo(TVelquinDataObjectWriter& writer) = 0;

  const TGuid& ID() const { return ID_; }

 private:
  void Register();
  TGuid ID_;
};

// Finds a context's objects by GUID; does not own them.
class TVelquinDataObjectRegistry {
 public:
  TVelquinDataObject* Find(const TGuid& id) const;
  // False when the GUID is registered already (the first object stays).
  bool Register(TVelquinDataObject* object);
  // Only the object registered under its GUID is removed.
  void Unregister(TVelquinDataObject* object);
  size_t Count() const { return Objects_.size(); }

 private:
  friend class TVelquinDataObjectContext;
  std::unordered_map<TGuid, TVelquinDataObject*, TGuidHash> Objects_;
};

class TVelquinDataObjectContext {
 public:
  TVelquinDataObjectContext() = default;
  // Releases the objects it keeps; objects that outlive it forget it.
  ~TVelquinDataObjectContext();
  TVelquinDataObjectContext(const TVelquinDataObjectContext&) = delete;
  TVelquinDataObjectContext& operator=(const TVelquinDataObjectContext&) = delete;

  TVelquinDataObjectRegistry& Registry() { return Registry_; }
  const TVelquinDataObjectRegistry& Registry() const { return Registry_; }
  TVelquinDataObject* Find(const TGuid& id) const { return Registry_.Find(id); }
  // Holds one reference of the object until the context dies.
  void Keep(TVelquinDataObject* object);

 private:
  friend class TVelquinDataObject;
  // Every object made in this context, registered or not (a second object
  // with a GUID already taken is not), so that none keeps a dangling context.
  void Attach(TVelquinDataObject* object);
  void Detach(TVelquinDataObject* object);
  TVelquinDataObjectRegistry Registry_;
  std::unordered_set<TVelquinDataObject*> Members_;
  std::vector<TVelquinDataObject*> Kept_;
};

// The single registry of data classes by name, made on first use.
class TVelquinDataClassRegistry {
 public:
  // Raises EVelquinSingletonError when one exists already.
  TVelquinDataClassRegistry();
  ~TVelquinDataClassRegistry();
  TVelquinDataClassRegistry(const TVelquinDataClassRegistry&) = delete;
  TVelquinDataClassRegistry& operator=(const TVelquinDataClassRegistry&) = delete;

  // The first class registered under a name stays.
  void RegisterClass(const TVelquinDataClass& cls);
  bool IsRegistered(const TVelquinDataClass& cls) const;
  // Exact name; nullptr when unknown.
  const TVelquinDataClass* FindClass(std::string_view name) const;

 private:
  std::unordered_map<std::string, const TVelquinDataClass*> Classes_;
};

TVelquinDataClassRegistry& VelquinDataClassRegistry();

// A list of data objects in a context. A list that owns its items holds one
// reference of each and becomes their owner when they are added.
class TVelquinDataObjectList : public TVelquinAbstractDataObject {
 public:
  TVelquinDataObjectList(TVelquinDataObjectContext* context, bool itemOwner,
                         TVelquinObject* owner = nullptr);
  ~TVelquinDataObjectList() override;

  // The list takes over the caller's reference when it owns its items.
  void Add(TVelquinDataObject* object);
  void Insert(int32_t index, TVelquinDataObject* object);
  TVelquinDataObject* Items(int32_t index) const;
  void Exchange(int32_t i, int32_t j);
  int32_t Count() const;
  void Clear();
  bool ItemOwner() const;
  // Copies the source's items (owning list) or takes them (other lists).
  void Assign(const TVelquinObject* source) override;
  // Whether the object may be an item; the reader refuses others.
  virtual bool Accepts(const TVelquinDataObject* object) const;

 private:
  void Adopt(TVelquinDataObject* object);
  std::unique_ptr<TVelquinArrayList> List_;
};

// ---- Writer and reader --------------------------------------------------------

class TVelquinDataObjectWriter {
 public:
  explicit TVelquinDataObjectWriter(TVelquinDataObjectContext* context) : Context_(context) {}
  virtual ~TVelquinDataObjectWriter() = default;
  TVelquinDataObjectContext* Context() const { return Context_; }

  virtual void WriteBoolean(std::string_view name, bool value) = 0;
  virtual void WriteByte(std::string_view name, uint8_t value) = 0;
  virtual void WriteShortInt(std::string_view name, int8_t value) = 0;
  virtual void WriteSmallInt(std::string_view name, int16_t value) = 0;
  virtual void WriteWord(std::string_view name, uint16_t value) = 0;
  virtual void WriteInteger(std::string_view name, int32_t value) = 0;
  virtual void WriteLongWord(std::string_view name, uint32_t value) = 0;
  virtual void WriteInt64(std::string_view name, int64_t value) = 0;
  // A 64-bit integer, written as a floating-point number.
  virtual void WriteComp(std::string_view name, int64_t value) = 0;
  // A count of ten-thousandths.
  virtual void WriteCurrency(std::string_view name, int64_t value) = 0;
  virtual void WriteSingle(std::string_view name, float value) = 0;
  virtual void WriteDouble(std::string_view name, double value) = 0;
  virtual void WriteExtended(std::string_view name, long double value) = 0;
  // Date-times are days since 1899-12-30 with the time as fraction.
  virtual void WriteDate(std::string_view name, double value) = 0;
  virtual void WriteTime(std::string_view name, double value) = 0;
  virtual void WriteDateTime(std::string_view name, double value) = 0;
  virtual void WriteGUID(std::string_view name, const TGuid& value) = 0;
  virtual void WriteString(std::string_view name, std::string_view value) = 0;
  // The containers' text forms (one CSV record each).
  virtual void WriteIntegerArray(std::string_view name, const TVelquinIntegerArray& value) = 0;
  virtual void WriteStringArray(std::string_view name, const TVelquinStringArray& value) = 0;
  virtual void WriteShortIntMatrix(std::string_view name, const TVelquinShortIntMatrix& value) = 0;
  virtual void WriteObject(std::string_view name, TVelquinDataObject* object) = 0;
  virtual void WriteObjectReference(std::string_view name, TVelquinDataObject* object) = 0;
  virtual void WriteObjectList(std::string_view name, const TVelquinDataObjectList& list) = 0;
  virtual void WriteFont(std::string_view name, const TVelquinFont* font) = 0;
  virtual void WriteGraphic(std::string_view name, const TVelquinGraphic* graphic) = 0;

  // The forms with a default write nothing when the value equals it.
  void WriteBoolean(std::string_view n, bool v, bool d) {
    if (v != d) WriteBoolean(n, v);
  }
  void WriteByte(std::string_view n, uint8_t v, uint8_t d) {
    if (v != d) WriteByte(n, v);
  }
  void WriteShortInt(std::string_view n, int8_t v, int8_t d) {
    if (v != d) WriteShortInt(n, v);
  }
  void WriteSmallInt(std::string_view n, int16_t v, int16_t d) {
    if (v != d) WriteSmallInt(n, v);
  }
  void WriteWord(std::string_view n, uint16_t v, uint16_t d) {
    if (v != d) WriteWord(n, v);
  }
  void WriteInteger(std::string_view n, int32_t v, int32_t d) {
    if (v != d) WriteInteger(n, v);
  }
  void WriteLongWord(std::string_view n, uint32_t v, uint32_t d) {
    if (v != d) WriteLongWord(n, v);
  }
  void WriteInt64(std::string_view n, int64_t v, int64_t d) {
    if (v != d) WriteInt64(n, v);
  }
  void WriteComp(std::string_view n, int64_t v, int64_t d) {
    if (v != d) WriteComp(n, v);
  }
  void WriteCurrency(std::string_view n, int64_t v, int64_t d) {
    if (v != d) WriteCurrency(n, v);
  }
  void WriteSingle(std::string_view n, float v, float d) {
    if (v != d) WriteSingle(n, v);
  }
  void WriteDouble(std::string_view n, double v, double d) {
    if (v != d) WriteDouble(n, v);
  }
  void WriteExtended(std::string_view n, long double v, long double d) {
    if (v != d) WriteExtended(n, v);
  }
  void WriteDate(std::string_view n, double v, double d) {
    if (v != d) WriteDate(n, v);
  }
  void WriteTime(std::string_view n, double v, double d) {
    if (v != d) WriteTime(n, v);
  }
  void WriteDateTime(std::string_view n, double v, double d) {
    if (v != d) WriteDateTime(n, v);
  }
  void WriteGUID(std::string_view n, const TGuid& v, const TGuid& d) {
    if (!(v == d)) WriteGUID(n, v);
  }
  void WriteString(std::string_view n, std::string_view v, std::string_view d) {
    if (v != d) WriteString(n, v);
  }

 private:
  TVelquinDataObjectContext* Context_;
};

class TVelquinDataObjectReader {
 public:
  explicit TVelquinDataObjectReader(TVelquinDataObjectContext* context) : Context_(context) {}
  virtual ~TVelquinDataObjectReader();
  TVelquinDataObjectContext* Context() const { return Context_; }

  // Required forms: a missing element raises "Fehler beim Einlesen: XML-Tag
  // %s erwartet."; a text that does not convert raises
  // EVelquinXMLConvertError.
  virtual bool ReadBoolean(std::string_view name) = 0;
  virtual uint8_t ReadByte(std::string_view name) = 0;
  virtual int8_t ReadShortInt(std::string_view name) = 0;
  virtual int16_t ReadSmallInt(std::string_view name) = 0;
  virtual uint16_t ReadWord(std::string_view name) = 0;
  virtual int32_t ReadInteger(std::string_view name) = 0;
  virtual uint32_t ReadLongWord(std::string_view name) = 0;
  virtual int64_t ReadInt64(std::string_view name) = 0;
  virtual int64_t ReadComp(std::string_view name) = 0;
  virtual int64_t ReadCurrency(std::string_view name) = 0;
  virtual float ReadSingle(std::string_view name) = 0;
  virtual double ReadDouble(std::string_view name) = 0;
  virtual long double ReadExtended(std::string_view name) = 0;
  virtual double ReadDate(std::string_view name) = 0;
  virtual double ReadTime(std::string_view name) = 0;
  virtual double ReadDateTime(std::string_view name) = 0;
  virtual TGuid ReadGUID(std::string_view name) = 0;
  virtual std::string ReadString(std::string_view name) = 0;

  // The forms with a default return it when the element is missing.
  virtual bool ReadBoolean(std::string_view name, bool d) = 0;
  virtual uint8_t ReadByte(std::string_view name, uint8_t d) = 0;
  virtual int8_t ReadShortInt(std::string_view name, int8_t d) = 0;
  virtual int16_t ReadSmallInt(std::string_view name, int16_t d) = 0;
  virtual uint16_t ReadWord(std::string_view name, uint16_t d) = 0;
  virtual int32_t ReadInteger(std::string_view name, int32_t d) = 0;
  virtual uint32_t ReadLongWord(std::string_view name, uint32_t d) = 0;
  virtual int64_t ReadInt64(std::string_view name, int64_t d) = 0;
  virtual int64_t ReadComp(std::string_view name, int64_t d) = 0;
  virtual int64_t ReadCurrency(std::string_view name, int64_t d) = 0;
  virtual float ReadSingle(std::string_view name, float d) = 0;
  virtual double ReadDouble(std::string_view name, double d) = 0;
  virtual long double ReadExtended(std::string_view name, long double d) = 0;
  virtual double ReadDate(std::string_view name, double d) = 0;
  virtual double ReadTime(std::string_view name, double d) = 0;
  virtual double ReadDateTime(std::string_view name, double d) = 0;
  virtual TGuid ReadGUID(std::string_view name, const TGuid& d) = 0;
  virtual std::string ReadString(std::string_view name, std::string_view d) = 0;

  // A missing element clears the array (the matrix becomes 0 x 0).
  virtual void ReadIntegerArray(std::string_view name, TVelquinIntegerArray& value) = 0;
  virtual void ReadStringArray(std::string_view name, TVelquinStringArray& value) = 0;
  virtual void ReadShortIntMatrix(std::string_view name, TVelquinShortIntMatrix& value) = 0;

  // Reads an owned object in place of current, which the caller owns: when
  // the element is there, current is freed and set to nullptr, then to the
  // object read, so that it never dangles, even when the read raises. An
  // element without "Class" raises before anything is freed. Missing
  // element: current stays. Returns current.
  virtual TVelquinDataObject* ReadObject(std::string_view name, TVelquinDataObject*& current) = 0;
  // The same for an owning member of class T; an object of another class is
  // refused.
  template <class T>
  void ReadObject(std::string_view name, TVelquinOwned<T>& slot) {
    TVelquinDataObject* current = slot.release();
    try {
      ReadObject(name, current);
    } catch (...) {
      slot.reset(static_cast<T*>(current));  // the old object or nothing
      throw;
    }
    T* typed = dynamic_cast<T*>(current);
    if (current && !typed) {
      const std::string className = current->DataClassName();
      VelquinFree(current);
      RaiseWrongClass(className);
    }
    slot.reset(typed);
  }
  // Not owned by the caller; none when the element is missing.
  virtual TVelquinDataObject* ReadObjectReference(std::string_view name) = 0;
  // Clears the list, then adds the items in document order.
  virtual void ReadObjectList(std::string_view name, TVelquinDataObjectList& list) = 0;
  // Missing element: the font stays as it is.
  virtual void ReadFont(std::string_view name, TVelquinFont& font) = 0;
  // Missing element: graphic unchanged; size 0 or less: graphic freed.
  virtual void ReadGraphic(std::string_view name,
                           const std::function<std::unique_ptr<TVelquinGraphic>()>& graphicClass,
                           std::unique_ptr<TVelquinGraphic>& graphic) = 0;

 protected:
  // Holds objects made for references when there is no context to keep them.
  void KeepReference(TVelquinDataObject* object);
  [[noreturn]] static void RaiseWrongClass(const std::string& className);

 private:
  TVelquinDataObjectContext* Context_;
  std::vector<TVelquinDataObject*> Kept_;
};

class TVelquinDataObjectXMLWriter : public TVelquinDataObjectWriter {
 public:
  // Version 0: no "Version" attribute on the root.
  TVelquinDataObjectXMLWriter(TVelquinDataObjectContext* context, int32_t version,
                              TVelquinStream& stream);
  // Writes the document if Flush has not run; errors are lost there, so call
  // Flush to learn about them.
  ~TVelquinDataObjectXMLWriter() override;
  // Writes the whole document to the stream; raises when not all of it could
  // be written. Later writes go nowhere.
  void Flush();

  using TVelquinDataObjectWriter::WriteBoolean;
  using TVelquinDataObjectWriter::WriteByte;
  using TVelquinDataObjectWriter::WriteComp;
  using TVelquinDataObjectWriter::WriteCurrency;
  using TVelquinDataObjectWriter::WriteDate;
  using TVelquinDataObjectWriter::WriteDateTime;
  using TVelquinDataObjectWriter::WriteDouble;
  using TVelquinDataObjectWriter::WriteExtended;
  using TVelquinDataObjectWriter::WriteGUID;
  using TVelquinDataObjectWriter::WriteInt64;
  using TVelquinDataObjectWriter::WriteInteger;
  using TVelquinDataObjectWriter::WriteLongWord;
  using TVelquinDataObjectWriter::WriteShortInt;
  using TVelquinDataObjectWriter::WriteSingle;
  using TVelquinDataObjectWriter::WriteSmallInt;
  using TVelquinDataObjectWriter::WriteString;
  using TVelquinDataObjectWriter::WriteTime;
  using TVelquinDataObjectWriter::WriteWord;

  void WriteBoolean(std::string_view name, bool value) override;
  void WriteByte(std::string_view name, uint8_t value) override;
  void WriteShortInt(std::string_view name, int8_t value) override;
  void WriteSmallInt(std::string_view name, int16_t value) override;
  void WriteWord(std::string_view name, uint16_t value) override;
  void WriteInteger(std::string_view name, int32_t value) override;
  void WriteLongWord(std::string_view name, uint32_t value) override;
  void WriteInt64(std::string_view name, int64_t value) override;
  void WriteComp(std::string_view name, int64_t value) override;
  void WriteCurrency(std::string_view name, int64_t value) override;
  void WriteSingle(std::string_view name, float value) override;
  void WriteDouble(std::string_view name, double value) override;
  void WriteExtended(std::string_view name, long double value) override;
  void WriteDate(std::string_view name, double value) override;
  void WriteTime(std::string_view name, double value) override;
  void WriteDateTime(std::string_view name, double value) override;
  void WriteGUID(std::string_view name, const TGuid& value) override;
  void WriteString(std::string_view name, std::string_view value) override;
  void WriteIntegerArray(std::string_view name, const TVelquinIntegerArray& value) override;
  void WriteStringArray(std::string_view name, const TVelquinStringArray& value) override;
  void WriteShortIntMatrix(std::string_view name, const TVelquinShortIntMatrix& value) override;
  void WriteObject(std::string_view name, TVelquinDataObject* object) override;
  void WriteObjectReference(std::string_view name, TVelquinDataObject* object) override;
  void WriteObjectList(std::string_view name, const TVelquinDataObjectList& list) override;
  void WriteFont(std::string_view name, const TVelquinFont* font) override;
  void WriteGraphic(std::string_view name, const TVelquinGraphic* graphic) override;

  pugi::xml_document& Document() { return Document_; }

 private:
  void WriteText(std::string_view name, const std::string& text);
  pugi::xml_node ObjectElement(std::string_view name, TVelquinDataObject* object);
  pugi::xml_document Document_;
  pugi::xml_node Current_;
  TVelquinStream* Stream_;
  int Depth_ = 0;
};

class TVelquinDataObjectXMLReader;
// Brings an older document up to date before reading; data is the callback's
// own pointer as given to the reader.
using TVelquinDataObjectVersionCallback =
    std::function<void(void* data, TVelquinDataObjectXMLReader& reader, int32_t version,
                       pugi::xml_document& document)>;

class TVelquinDataObjectXMLReader : public TVelquinDataObjectReader {
 public:
  // Largest document read; more is refused instead of being held in memory.
  static constexpr int64_t MaxDocumentSize = 64 * 1024 * 1024;
  // Deepest nesting of objects read; deeper input is refused.
  static constexpr int MaxDepth = 256;

  // Parses the whole stream at once (EVelquinXMLParseError when it is not
  // well-formed XML); calls the callback when the root's "Version" is smaller
  // than the version expected.
  TVelquinDataObjectXMLReader(TVelquinDataObjectContext* context,
                              const TVelquinDataObjectVersionCallback& callback, void* callbackData,
                              int32_t version, TVelquinStream& stream);

  bool ReadBoolean(std::string_view name) override;
  uint8_t ReadByte(std::string_view name) override;
  int8_t ReadShortInt(std::string_view name) override;
  int16_t ReadSmallInt(std::string_view name) override;
  uint16_t ReadWord(std::string_view name) override;
  int32_t ReadInteger(std::string_view name) override;
  uint32_t ReadLongWord(std::string_view name) override;
  int64_t ReadInt64(std::string_view name) override;
  int64_t ReadComp(std::string_view name) override;
  int64_t ReadCurrency(std::string_view name) override;
  float ReadSingle(std::string_view name) override;
  double ReadDouble(std::string_view name) override;
  long double ReadExtended(std::string_view name) override;
  double ReadDate(std::string_view name) override;
  double ReadTime(std::string_view name) override;
  double ReadDateTime(std::string_view name) override;
  TGuid ReadGUID(std::string_view name) override;
  std::string ReadString(std::string_view name) override;

  bool ReadBoolean(std::string_view name, bool d) override;
  uint8_t ReadByte(std::string_view name, uint8_t d) override;
  int8_t ReadShortInt(std::string_view name, int8_t d) override;
  int16_t ReadSmallInt(std::string_view name, int16_t d) override;
  uint16_t ReadWord(std::string_view name, uint16_t d) override;
  int32_t ReadInteger(std::string_view name, int32_t d) override;
  uint32_t ReadLongWord(std::string_view name, uint32_t d) override;
  int64_t ReadInt64(std::string_view name, int64_t d) override;
  int64_t ReadComp(std::string_view name, int64_t d) override;
  int64_t ReadCurrency(std::string_view name, int64_t d) override;
  float ReadSingle(std::string_view name, float d) override;
  double ReadDouble(std::string_view name, double d) override;
  long double ReadExtended(std::string_view name, long double d) override;
  double ReadDate(std::string_view name, double d) override;
  double ReadTime(std::string_view name, double d) override;
  double ReadDateTime(std::string_view name, double d) override;
  TGuid ReadGUID(std::string_view name, const TGuid& d) override;
  std::string ReadString(std::string_view name, std::string_view d) override;

  void ReadIntegerArray(std::string_view name, TVelquinIntegerArray& value) override;
  void ReadStringArray(std::string_view name, TVelquinStringArray& value) override;
  void ReadShortIntMatrix(std::string_view name, TVelquinShortIntMatrix& value) override;

  TVelquinDataObject* ReadObject(std::string_view name, TVelquinDataObject*& current) override;
  TVelquinDataObject* ReadObjectReference(std::string_view name) override;
  void ReadObjectList(std::string_view name, TVelquinDataObjectList& list) override;
  void ReadFont(std::string_view name, TVelquinFont& font) override;
  void ReadGraphic(std::string_view name,
                   const std::function<std::unique_ptr<TVelquinGraphic>()>& graphicClass,
                   std::unique_ptr<TVelquinGraphic>& graphic) override;

  pugi::xml_document& Document() { return Document_; }
  // The element whose children the reads look at.
  pugi::xml_node CurrentElement() const { return Current_; }

 private:
  // The first child element of the current one with that name, ignoring
  // letter case.
  pugi::xml_node Find(std::string_view name) const;
  pugi::xml_node Require(std::string_view name) const;
  template <class T, class Convert>
  T ReadOr(std::string_view name, T d, Convert convert);
  // A new reference of the object the element describes, its fields read.
  TVelquinDataObject* ReadObjectElement(pugi::xml_node element);
  TVelquinDataObject* ReadReferenceElement(pugi::xml_node element);
  pugi::xml_document Document_;
  pugi::xml_node Current_;
  int Depth_ = 0;
  std::vector<TVelquinDataObject*> Reading_;  // objects whose fields are being read
};

// Text forms of the values, shared with anyone who needs the same forms.
namespace VelquinXMLText {
// General form, up to 15 significant digits, German decimal comma.
std::string FloatToText(long double value);
// The same form; blanks around the number are allowed.
long double TextToFloat(std::string_view text);
int32_t TextToInt32(std::string_view text);
int64_t TextToInt64(std::string_view text);
std::string DateToText(double value);
std::string TimeToText(double value);
std::string DateTimeToText(double value);
double TextToDate(std::string_view text);
double TextToTime(std::string_view text);
double TextToDateTime(std::string_view text);
// Days since 1899-12-30 and back; EVelquinXMLConvertError for an impossible date.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond);
}  // namespace VelquinXMLText
