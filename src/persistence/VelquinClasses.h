#pragma once

// Persistent objects and the binary object stream.
//
// Ownership: objects of the TVelquinObject family are heap objects with an
// owner count. Whoever holds a reference that it must free releases it with
// VelquinFree; the object dies with its last owner. A stream may place the
// same object at several owning places (a back-reference), and the count keeps
// such files from freeing one object twice.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "persistence/VelquinRTTI.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinStreams.h"

class TVelquinObjectReader;
class TVelquinObjectWriter;

class TVelquinObject {
 public:
  TVelquinObject();
  virtual ~TVelquinObject() = default;
  TVelquinObject(const TVelquinObject&) = delete;
  TVelquinObject& operator=(const TVelquinObject&) = delete;

  static const TVelquinClass& StaticClass();
  virtual const TVelquinClass& ClassType() const;
  const std::string& ClassName() const { return ClassType().Name; }

  virtual void Assign(const TVelquinObject* source);
  virtual int32_t CompareTo(const TVelquinObject* other) const;
  virtual uint32_t HashCode() const;
  virtual bool Equals(const TVelquinObject* other) const;

  // One more owner; balanced by VelquinFree.
  void AddRef() { ++OwnerCount_; }
  int32_t OwnerCount() const { return OwnerCount_; }

 private:
  friend void VelquinFree(TVelquinObject* object);
  int32_t OwnerCount_ = 1;
  uint32_t Identity_;
};

// Releases one owner's reference; frees the object with its last owner.
void VelquinFree(TVelquinObject* object);

struct TVelquinReleaser {
  void operator()(TVelquinObject* object) const { VelquinFree(object); }
};
template <class T>
using TVelquinOwned = std::unique_ptr<T, TVelquinReleaser>;

// A picture that can save itself to and load itself from a stream.
class TVelquinGraphic {
 public:
  virtual ~TVelquinGraphic() = default;
  virtual void SaveToStream(TVelquinStream& stream) const = 0;
  virtual void LoadFromStream(TVelquinStream& stream) = 0;
};

class TVelquinPersistent : public TVelquinObject {
  VELQUIN_CLASS(TVelquinPersistent)
 public:
  virtual void ReadFrom(TVelquinObjectReader& reader);
  virtual void WriteTo(TVelquinObjectWriter& writer);
  // The virtual constructor: a new instance of this object's class.
  TVelquinPersistent* Create() const;
  TVelquinPersistent* Clone();
  const std::string& StreamClassName() const { return ClassType().Name; }

  void LoadFromStream(TVelquinStream& stream);
  void SaveToStream(TVelquinStream& stream);
};

// A growable stream in memory.
class TVelquinMemoryStream : public TVelquinStream {
 public:
  TVelquinMemoryStream() = default;
  explicit TVelquinMemoryStream(std::vector<uint8_t> data) : Data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(Data_.size()); }
  void SetSize(int64_t size) override;
  std::vector<uint8_t>& Data() { return Data_; }
  const std::vector<uint8_t>& Data() const { return Data_; }

 private:
  std::vector<uint8_t> Data_;
  int64_t Position_ = 0;
};

class TVelquinWriter {
 public:
  virtual ~TVelquinWriter() = default;
  virtual void WriteBytes(const void* buffer, int32_t count) = 0;

  // Writes into the free window when it has room, so that the many small
  // values of a stream cost no call; WriteBytes otherwise.
  void Write(const void* buffer, int32_t count) {
    if (count > 0 && End_ - Cur_ >= count) {
      std::memcpy(Cur_, buffer, static_cast<size_t>(count));
      Cur_ += count;
    } else {
      WriteBytes(buffer, count);
    }
  }

 protected:
  // Free room a writer offers for direct writing; empty by default.
  uint8_t* Cur_ = nullptr;
  uint8_t* End_ = nullptr;
};

class TVelquinReader {
 public:
  virtual ~TVelquinReader() = default;
  virtual bool HasMore() = 0;
  virtual void ReadBytes(void* buffer, int32_t count) = 0;
  // Bytes left to read, or -1 when unknown; lets readers refuse lengths that
  // cannot be satisfied before allocating for them.
  virtual int64_t Available() { return -1; }

  // Reads through the buffered window when it holds enough bytes, so that the
  // many small values of a stream cost no call; ReadBytes otherwise.
  void Read(void* buffer, int32_t count) {
    if (count > 0 && End_ - Cur_ >= count) {
      std::memcpy(buffer, Cur_, static_cast<size_t>(count));
      Cur_ += count;
    } else {
      ReadBytes(buffer, count);
    }
  }
  // The next count bytes when the window holds them (not consumed), else
  // nullptr.
  const uint8_t* Peek(int32_t count) const { return End_ - Cur_ >= count ? Cur_ : nullptr; }
  // Consumes bytes that Peek returned.
  void Skip(int32_t count) { Cur_ += count; }

 protected:
  // Bytes buffered by the reader and not yet handed out.
  const uint8_t* Cur_ = nullptr;
  const uint8_t* End_ = nullptr;
};

// Reads a block of memory that the caller keeps alive: the whole block is
// the window, so reading copies nothing but the values themselves.
class TVelquinMemoryReader : public TVelquinReader {
 public:
  TVelquinMemoryReader(const uint8_t* data, size_t size) {
    Cur_ = data;
    End_ = data + size;
  }
  bool HasMore() override { return Cur_ < End_; }
  // Only reached when the block holds fewer bytes than asked for.
  void ReadBytes(void* buffer, int32_t count) override;
  int64_t Available() override { return End_ - Cur_; }
};

// Writes into one growing block of memory, reserved up front by a caller
// that knows roughly how much comes.
class TVelquinMemoryWriter : public TVelquinWriter {
 public:
  explicit TVelquinMemoryWriter(size_t reserve = 0);
  void WriteBytes(const void* buffer, int32_t count) override;
  uint8_t* Data() { return Buffer_.get(); }
  size_t Size() const { return Buffer_ ? static_cast<size_t>(Cur_ - Buffer_.get()) : 0; }

 private:
  void Grow(size_t needed);
  std::unique_ptr<uint8_t[]> Buffer_;
};

class TVelquinStreamWriter : public TVelquinWriter {
 public:
  TVelquinStreamWriter(TVelquinStream& stream, int32_t bufferSize);
  ~TVelquinStreamWriter() override;  // flushes; errors surface through Flush()
  void WriteBytes(const void* buffer, int32_t count) override;
  void Flush();

 private:
  TVelquinStream& Stream_;
  std::vector<uint8_t> Buffer_;
  int32_t BufferSize_;
  int32_t Fill_ = 0;
};

class TVelquinStreamReader : public TVelquinReader {
 public:
  TVelquinStreamReader(TVelquinStream& stream, int32_t bufferSize);
  // Moves the stream back over buffered bytes that were not handed out.
  ~TVelquinStreamReader() override;
  bool HasMore() override;
  void ReadBytes(void* buffer, int32_t count) override;
  int64_t Available() override;
  int64_t Position();

 private:
  void Refill();
  TVelquinStream& Stream_;
  int32_t Unconsumed() const { return static_cast<int32_t>(End_ - Cur_); }
  std::vector<uint8_t> Buffer_;
  int32_t BufferSize_;
  int64_t StreamSize_;
  int64_t StreamPos_ = 0;  // the stream's position, tracked to spare system calls
};

struct TGuid {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};
  bool operator==(const TGuid&) const = default;
};

class TVelquinObjectWriter {
 public:
  explicit TVelquinObjectWriter(TVelquinWriter& writer) : Writer_(writer) {}

  void WriteObject(TVelquinObject* object);
  void WriteObjectBody(TVelquinObject* object);

  void WriteBoolean(bool value);
  void WriteChar(char value) { Put(value); }
  void WriteShortInt(int8_t value) { Put(value); }
  void WriteByte(uint8_t value) { Put(value); }
  void WriteSmallInt(int16_t value) { Put(value); }
  void WriteWord(uint16_t value) { Put(value); }
  void WriteInteger(int32_t value) { Put(value); }
  void WriteCardinal(uint32_t value) { Put(value); }
  void WriteInt64(int64_t value) { Put(value); }
  void WriteSingle(float value) { Put(value); }
  void WriteDouble(double value) { Put(value); }
  void WriteExtended(long double value);
  void WriteComp(long double value);
  void WriteCurrency(long double value);
  void WriteString(std::string_view value);
  void WriteGuid(const TGuid& value);
  void WriteGraphic(const TVelquinGraphic* graphic);
  void WriteBytes(const void* buffer, int32_t count) { Writer_.Write(buffer, count); }

  // Sizes the identity table for about this many objects.
  void ReserveIdentities(size_t count) { Identities_.reserve(count); }
  // Objects written so far in this stream.
  size_t IdentityCount() const { return Identities_.size(); }

 private:
  template <class T>
  void Put(T value) {
    static_assert(std::endian::native == std::endian::little);
    Writer_.Write(&value, sizeof value);
  }
  TVelquinWriter& Writer_;
  // Running identity numbers from 1, in the order of first writing, so that
  // equal data always gives equal bytes.
  std::unordered_map<const TVelquinObject*, uint32_t> Identities_;
};

class TVelquinObjectReader {
 public:
  explicit TVelquinObjectReader(TVelquinReader& reader) : Reader_(reader) {}
  ~TVelquinObjectReader();

  // Reads a reference. The caller owns one reference of the result (also for
  // a back-reference). With an expected class, a reference to an object of
  // another class is refused before anything is made.
  TVelquinPersistent* ReadObject(const TVelquinClass* expected = nullptr);
  TVelquinPersistent* ReadObjectBody(TVelquinPersistent* object, const TVelquinClass& cls);

  bool ReadBoolean();
  char ReadChar() { return Get<char>(); }
  int8_t ReadShortInt() { return Get<int8_t>(); }
  uint8_t ReadByte() { return Get<uint8_t>(); }
  int16_t ReadSmallInt() { return Get<int16_t>(); }
  uint16_t ReadWord() { return Get<uint16_t>(); }
  int32_t ReadInteger() { return Get<int32_t>(); }
  uint32_t ReadCardinal() { return Get<uint32_t>(); }
  int64_t ReadInt64() { return Get<int64_t>(); }
  float ReadSingle() { return Get<float>(); }
  double ReadDouble() { return Get<double>(); }
  long double ReadExtended();
  long double ReadComp();
  long double ReadCurrency();
  std::string ReadString();
  // Reads a string into an existing text, reusing its storage. Most texts
  // of a file are empty or short and lie whole in the window: those are
  // taken here without a call.
  void ReadString(std::string& text) {
    if (const uint8_t* bytes = Reader_.Peek(4)) {
      int32_t n;
      std::memcpy(&n, bytes, 4);
      if (n <= 0) {
        Reader_.Skip(4);
        text.clear();
        return;
      }
      if (n < 0x10000 && Reader_.Peek(4 + n)) {
        Reader_.Skip(4 + n);
        text.assign(reinterpret_cast<const char*>(bytes) + 4, static_cast<size_t>(n));
        return;
      }
    }
    ReadStringSlow(text);
  }
  // An enumeration identifier, matched without regard to ASCII letter case;
  // raises the property-conversion error when it is none of the identifiers.
  int32_t ReadEnum(const TEnumInfo& info);
  // A Boolean property: "True" and "False" as declared are taken where they
  // lie, anything else as ReadEnum does.
  bool ReadBooleanEnum() {
    if (const uint8_t* bytes = Reader_.Peek(9)) {
      int32_t n;
      std::memcpy(&n, bytes, 4);
      if (n == 4 && std::memcmp(bytes + 4, "True", 4) == 0) {
        Reader_.Skip(8);
        return true;
      }
      if (n == 5 && std::memcmp(bytes + 4, "False", 5) == 0) {
        Reader_.Skip(9);
        return false;
      }
    }
    return ReadEnum(BooleanEnumInfo) != 0;
  }
  TGuid ReadGuid();
  // Makes the picture with the factory when the stored size is above 0.
  std::unique_ptr<TVelquinGraphic> ReadGraphic(
      const std::function<std::unique_ptr<TVelquinGraphic>()>& factory);
  void ReadBytes(void* buffer, int32_t count) { Reader_.Read(buffer, count); }
  TVelquinReader& ByteReader() { return Reader_; }
  // Objects made so far in this pass.
  size_t IdentityCount() const { return IdentityCount_; }

  // Deepest nesting of objects a stream may have; deeper input is refused
  // instead of exhausting the stack.
  static constexpr int MaxDepth = 256;

 private:
  template <class T>
  T Get() {
    T value;
    Reader_.Read(&value, sizeof value);
    return value;
  }
  void ReadStringSlow(std::string& text);
  TVelquinReader& Reader_;
  // Holds one reference of every object made, so that a back-reference stays
  // valid even if the object's first owner let it go during this pass.
  // Writers number objects densely from 1, so a flat table serves almost
  // every stream; numbers far beyond the objects seen so far go to the map,
  // which keeps hostile numbering from sizing the flat table.
  std::vector<TVelquinPersistent*> DenseIdentities_;
  std::unordered_map<uint32_t, TVelquinPersistent*> Identities_;
  size_t IdentityCount_ = 0;
  // Objects of one class tend to follow each other.
  std::string LastClassName_;
  const TVelquinClass* LastClass_ = nullptr;
  TVelquinPersistent* FindIdentity(uint32_t identity) const;
  void AddIdentity(uint32_t identity, TVelquinPersistent* object);
  int Depth_ = 0;
  // Objects whose bodies are being read, outermost first. A back-reference
  // to one of them would make an object own itself, which no owner count can
  // ever free.
  std::vector<const TVelquinPersistent*> Reading_;
  friend class TVelquinDepthGuard;
};

// The default body: every published property in property-index order.
void WriteDefaultBody(TVelquinObject& object, TVelquinObjectWriter& writer);
void ReadDefaultBody(TVelquinObject& object, TVelquinObjectReader& reader);
