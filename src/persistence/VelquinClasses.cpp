/*
 * Implements the object model behind persistence and its binary stream format. Every
 * TVelquinObject gets a process-wide identity number, and persistent objects write and read their
 * bodies through TVelquinObjectWriter and TVelquinObjectReader, which sit on buffered byte writers
 * and readers. A referenced object is written once with a per-writer number, its class name and
 * its body, and afterwards by number alone. The reader keeps numbered objects in tables, so a
 * repeated number yields the same object, and it creates new objects through the class registry.
 * The default bodies walk the class's BlockPlan, copying plain fields as raw bytes and sending the
 * rest through the property accessors; reading must follow the same plan in the same order.
 */
#include "persistence/VelquinClasses.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"

namespace {
// Shared by all threads. Relaxed ordering still makes each fetch_add return a distinct value,
// starting at 1.
std::atomic<uint32_t> NextIdentity{1};

constexpr std::string_view NotSerializable =
    "Serialisierung der Eigenschaft \"%s\" wird nicht unterstützt.";
constexpr std::string_view NilInstance = "Objektinstanz darf nicht NIL sein.";

[[noreturn]] void ThrowNotSerializable(std::string_view name) {
  throw EVelquinPersistentError(VelquinFormat(NotSerializable, {name}));
}

// The object must not be null, since its class name goes into the error. Objects that are not
// persistent cannot be streamed.
TVelquinPersistent* AsPersistent(TVelquinObject* object) {
  auto* persistent = dynamic_cast<TVelquinPersistent*>(object);
  if (!persistent) ThrowNotSerializable(object->ClassName());
  return persistent;
}

int64_t RoundToInt64(long double value) {
  // Out-of-range values have no integer form; they become the most negative
  // value rather than undefined behaviour.
  if (!std::isfinite(value) || value >= 9223372036854775807.0L || value < -9223372036854775808.0L) {
    return std::numeric_limits<int64_t>::min();
  }
  // llroundl rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities took
  // the branch above.
  return std::llroundl(value);
}
}  // namespace

// ---- TVelquinObject ---------------------------------------------------------

TVelquinObject::TVelquinObject()
    : Identity_(NextIdentity.fetch_add(1, std::memory_order_relaxed)) {}

// Only the name is set: the root class has no properties and no factory.
const TVelquinClass& TVelquinObject::StaticClass() {
  static const TVelquinClass cls = [] {
    TVelquinClass c;
    c.Name = "TVelquinObject";
    return c;
  }();
  return cls;
}

const TVelquinClass& TVelquinObject::ClassType() const { return StaticClass(); }

// The base class cannot assign content; the call always raises EVelquinAssignError.
void TVelquinObject::Assign(const TVelquinObject*) {
  throw EVelquinAssignError("Inhaltszweisung wird nicht unterstützt.");
}

// Without an override, any two objects compare as equal.
int32_t TVelquinObject::CompareTo(const TVelquinObject*) const { return 0; }

uint32_t TVelquinObject::HashCode() const { return Identity_; }

// Equal when the hash codes match, which by default are the identity numbers. Null is never equal.
bool TVelquinObject::Equals(const TVelquinObject* other) const {
  return other && HashCode() == other->HashCode();
}

// Counts one owner down and deletes at zero, so each AddRef needs a matching VelquinFree. Null is
// ignored.
void VelquinFree(TVelquinObject* object) {
  if (object && --object->OwnerCount_ == 0) delete object;
}

// ---- TVelquinPersistent -----------------------------------------------------

const TVelquinClass& TVelquinPersistent::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinPersistent>("TVelquinPersistent", &TVelquinObject::StaticClass())
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinPersistent)

void TVelquinPersistent::ReadFrom(TVelquinObjectReader& reader) { ReadDefaultBody(*this, reader); }

void TVelquinPersistent::WriteTo(TVelquinObjectWriter& writer) { WriteDefaultBody(*this, writer); }

// Makes a fresh default-constructed object of the class ClassType reports. Abstract classes and
// those without a default constructor raise here.
TVelquinPersistent* TVelquinPersistent::Create() const {
  const TVelquinClass& cls = ClassType();
  if (!cls.Factory) {
    throw EVelquinPersistentError(
        VelquinFormat("Klasse \"%s\" wurde nicht registriert.", {cls.Name}));
  }
  return cls.Factory();
}

// Writes this object with WriteObject, so the copy carries the class name, and an object shared
// inside the graph stays shared in the copy. The writer is unbuffered and its scope closes before
// the rewind. The reader's destructor releases its own references, while the returned object keeps
// the one ReadObject added for the caller.
TVelquinPersistent* TVelquinPersistent::Clone() {
  TVelquinMemoryStream memory;
  {
    TVelquinStreamWriter bytes(memory, 0);
    TVelquinObjectWriter writer(bytes);
    writer.WriteObject(this);
  }
  memory.SetPosition(0);
  TVelquinStreamReader bytes(memory, 0);
  TVelquinObjectReader reader(bytes);
  return reader.ReadObject();
}

// Only the body is written, without number or class name, so LoadFromStream must be called on an
// object of the same class.
void TVelquinPersistent::SaveToStream(TVelquinStream& stream) {
  TVelquinStreamWriter bytes(stream, 4096);
  TVelquinObjectWriter writer(bytes);
  WriteTo(writer);
  bytes.Flush();  // here, not in the destructor, so that a failed write is reported
}

// When the byte reader goes out of scope, it seeks the stream back over buffered bytes it did not
// use, leaving the stream just past the body.
void TVelquinPersistent::LoadFromStream(TVelquinStream& stream) {
  TVelquinStreamReader bytes(stream, 4096);
  TVelquinObjectReader reader(bytes);
  ReadFrom(reader);
}

// ---- TVelquinMemoryStream ---------------------------------------------------

int64_t TVelquinMemoryStream::Read(void* buffer, int64_t count) {
  int64_t size = GetSize();
  // Returns 0 at or past the end; otherwise at most the bytes between position and end.
  if (count <= 0 || Position_ >= size) return 0;
  int64_t n = std::min(count, size - Position_);
  std::memcpy(buffer, Data_.data() + Position_, static_cast<size_t>(n));
  Position_ += n;
  return n;
}

int64_t TVelquinMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end grows the buffer, and the resize zero-fills any gap left by seeking
  // beyond the end: at size 4, seeking to 10 and writing 2 gives size 12 with bytes 4 to 9 zero.
  if (Position_ + count > GetSize()) Data_.resize(static_cast<size_t>(Position_ + count));
  std::memcpy(Data_.data() + Position_, buffer, static_cast<size_t>(count));
  Position_ += count;
  return count;
}

int64_t TVelquinMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? Position_
                                                    : GetSize();
  // The position is clamped at 0 but may lie beyond the end.
  Position_ = std::max<int64_t>(0, base + offset);
  return Position_;
}

void TVelquinMemoryStream::SetSize(int64_t size) {
  Data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  // Shrinking below the position moves the position to the new end.
  if (Position_ > size) Position_ = size;
}

// ---- TVelquinStreamWriter ---------------------------------------------------

TVelquinStreamWriter::TVelquinStreamWriter(TVelquinStream& stream, int32_t bufferSize)
    : Stream_(stream), BufferSize_(bufferSize) {
  // A buffer size of 0 or less makes every write go straight to the stream.
  if (BufferSize_ > 0) Buffer_.resize(static_cast<size_t>(BufferSize_));
}

TVelquinStreamWriter::~TVelquinStreamWriter() {
  try {
    Flush();
  } catch (...) {
    // Callers that must know call Flush() themselves before destruction.
  }
}

void TVelquinStreamWriter::WriteBytes(const void* buffer, int32_t count) {
  if (count <= 0) return;
  if (BufferSize_ <= 0) {
    if (Stream_.Write(buffer, count) != count) {
      throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
    }
    return;
  }
  const auto* src = static_cast<const uint8_t*>(buffer);
  // The test is strictly less, so a write that exactly fills the buffer takes the loop and is
  // flushed at once. With 4096 bytes, 4000 filled and 96 written, Flush runs.
  if (Fill_ + count < BufferSize_) {
    std::memcpy(Buffer_.data() + Fill_, src, static_cast<size_t>(count));
    Fill_ += count;
    return;
  }
  // Larger writes are split into buffer-sized pieces, each flushed as it fills.
  while (count > 0) {
    int32_t k = std::min(BufferSize_ - Fill_, count);
    std::memcpy(Buffer_.data() + Fill_, src, static_cast<size_t>(k));
    Fill_ += k;
    src += k;
    count -= k;
    if (Fill_ == BufferSize_) Flush();
  }
}

void TVelquinStreamWriter::Flush() {
  if (Fill_ <= 0) return;
  int32_t fill = Fill_;
  // Fill_ is reset before writing, so after a failed write the destructor's Flush does not send
  // the same bytes again; they are dropped.
  Fill_ = 0;
  if (Stream_.Write(Buffer_.data(), fill) != fill) {
    throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
  }
}

// ---- TVelquinStreamReader ---------------------------------------------------

TVelquinStreamReader::TVelquinStreamReader(TVelquinStream& stream, int32_t bufferSize)
    : Stream_(stream), BufferSize_(bufferSize), StreamSize_(stream.GetSize()) {
  if (BufferSize_ > 0) Buffer_.resize(static_cast<size_t>(BufferSize_));
  // From here the reader tracks the stream's position itself. StreamSize_ is not refreshed, so
  // growth of the stream afterwards is not seen by HasMore or Available.
  StreamPos_ = Stream_.Position();
}

TVelquinStreamReader::~TVelquinStreamReader() {
  // The buffer may have read ahead. Seeking back by the unused bytes leaves the stream where the
  // consumer stopped.
  int32_t unconsumed = Unconsumed();
  if (unconsumed > 0) {
    try {
      Stream_.Seek(-unconsumed, TSeekOrigin::soCurrent);
    } catch (...) {
      // Nothing sensible is left to do for a stream that cannot seek back.
    }
  }
}

// Bytes taken from the stream minus those still buffered gives where the consumer stands.
int64_t TVelquinStreamReader::Position() { return StreamPos_ - Unconsumed(); }

bool TVelquinStreamReader::HasMore() { return StreamSize_ - Position() >= 1; }

int64_t TVelquinStreamReader::Available() { return std::max<int64_t>(0, StreamSize_ - Position()); }

void TVelquinStreamReader::Refill() {
  // Only called with an empty buffer. End of stream or a failed read raises rather than returning
  // a short buffer.
  int64_t n = Stream_.Read(Buffer_.data(), BufferSize_);
  if (n <= 0) throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  StreamPos_ += n;
  Cur_ = Buffer_.data();
  End_ = Cur_ + n;
}

void TVelquinStreamReader::ReadBytes(void* buffer, int32_t count) {
  if (count <= 0) return;
  auto* dst = static_cast<uint8_t*>(buffer);
  // Unbuffered, a short read still advances StreamPos_ by what arrived before raising. Buffered,
  // the loop refills as often as needed, so a count larger than the buffer works.
  if (BufferSize_ <= 0) {
    int64_t n = Stream_.Read(dst, count);
    if (n > 0) StreamPos_ += n;
    if (n != count) throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
    return;
  }
  while (count > 0) {
    if (Cur_ == End_) Refill();
    int32_t k = std::min(Unconsumed(), count);
    std::memcpy(dst, Cur_, static_cast<size_t>(k));
    Cur_ += k;
    dst += k;
    count -= k;
  }
}

// ---- TVelquinMemoryReader and TVelquinMemoryWriter -------------------------

void TVelquinMemoryReader::ReadBytes(void* buffer, int32_t count) {
  if (count <= 0) return;
  // The range is checked before copying, so a short read raises without consuming anything.
  if (End_ - Cur_ < count) {
    throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  }
  std::memcpy(buffer, Cur_, static_cast<size_t>(count));
  Cur_ += count;
}

TVelquinMemoryWriter::TVelquinMemoryWriter(size_t reserve) {
  if (reserve > 0) Grow(reserve);
}

void TVelquinMemoryWriter::Grow(size_t needed) {
  const size_t used = Size();
  const size_t capacity = Buffer_ ? static_cast<size_t>(End_ - Buffer_.get()) : 0;
  // Capacity starts at 4096 and at least doubles: with 4096 bytes and 4000 used, writing 200 needs
  // 4200 and grows to 8192. Used bytes are copied over, and the old block is freed when Buffer_ is
  // replaced.
  size_t grown = std::max({needed, capacity * 2, size_t{4096}});
  // Not value-initialised: every byte handed out is written first.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[grown]);
  if (used > 0) std::memcpy(buffer.get(), Buffer_.get(), used);
  Buffer_ = std::move(buffer);
  Cur_ = Buffer_.get() + used;
  End_ = Buffer_.get() + grown;
}

void TVelquinMemoryWriter::WriteBytes(const void* buffer, int32_t count) {
  if (count <= 0) return;
  if (End_ - Cur_ < count) Grow(Size() + static_cast<size_t>(count));
  std::memcpy(Cur_, buffer, static_cast<size_t>(count));
  Cur_ += count;
}

// ---- TVelquinObjectWriter ---------------------------------------------------

void TVelquinObjectWriter::WriteObject(TVelquinObject* object) {
  // Numbers start at 1 per writer, in order of first writing; 0 stands for null. The number is
  // stored before the body, so a reference back to this object from its own body comes out as the
  // number alone.
  if (!object) {
    WriteCardinal(0);
    return;
  }
  // An object that is not persistent raises before it gets a number.
  TVelquinPersistent* persistent = AsPersistent(object);
  auto [it, inserted] =
      Identities_.try_emplace(object, static_cast<uint32_t>(Identities_.size() + 1));
  WriteCardinal(it->second);
  if (!inserted) return;
  WriteString(persistent->StreamClassName());
  persistent->WriteTo(*this);
}

// The body goes out without number and class name, so the reader must already hold the object, as
// for read-only object properties.
void TVelquinObjectWriter::WriteObjectBody(TVelquinObject* object) {
  if (!object) throw EVelquinPersistentError(std::string(NilInstance));
  AsPersistent(object)->WriteTo(*this);
}

void TVelquinObjectWriter::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }

void TVelquinObjectWriter::WriteExtended(long double value) {
  static_assert(std::numeric_limits<long double>::digits == 64,
                "the stream's extended type is the x87 80-bit format");
  uint8_t bytes[sizeof(long double)] = {};
  // The x87 format's 10 bytes are the start of the long double's storage; the padding after them
  // is not written.
  std::memcpy(bytes, &value, sizeof value);
  Writer_.Write(bytes, 10);
}

void TVelquinObjectWriter::WriteComp(long double value) { WriteInt64(RoundToInt64(value)); }

void TVelquinObjectWriter::WriteCurrency(long double value) {
  // Stored as ten-thousandths: 12.34567 becomes 123457.
  WriteInt64(RoundToInt64(value * 10000.0L));
}

void TVelquinObjectWriter::WriteString(std::string_view value) {
  // The length goes out as int32 followed by the bytes. Longer texts raise before anything is
  // written.
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
  }
  auto n = static_cast<int32_t>(value.size());
  WriteInteger(n);
  if (n > 0) Writer_.Write(value.data(), n);
}

void TVelquinObjectWriter::WriteGuid(const TGuid& value) {
  WriteCardinal(value.D1);
  WriteWord(value.D2);
  WriteWord(value.D3);
  Writer_.Write(value.D4.data(), 8);
}

void TVelquinObjectWriter::WriteGraphic(const TVelquinGraphic* graphic) {
  if (!graphic) {
    // Null is written as a zero length, the same as an empty string. So ReadGraphic returns null
    // both for a null graphic and for one that saves no bytes.
    WriteInteger(0);
    return;
  }
  TVelquinMemoryStream memory;
  graphic->SaveToStream(memory);
  WriteString(
      std::string_view(reinterpret_cast<const char*>(memory.Data().data()), memory.Data().size()));
}

// ---- TVelquinObjectReader ---------------------------------------------------

class TVelquinDepthGuard {
 public:
  explicit TVelquinDepthGuard(TVelquinObjectReader& reader) : Reader_(reader) {
    // The counter is undone before raising, and the destructor undoes each successful increment,
    // so the depth stays right when a body read throws.
    if (++Reader_.Depth_ > TVelquinObjectReader::MaxDepth) {
      --Reader_.Depth_;
      throw EVelquinPersistentError("Die Objekte sind zu tief verschachtelt.");
    }
  }
  ~TVelquinDepthGuard() { --Reader_.Depth_; }

 private:
  TVelquinObjectReader& Reader_;
};

TVelquinObjectReader::~TVelquinObjectReader() {
  // The tables hold one reference for each object this reader made. Empty dense slots are null,
  // which VelquinFree ignores.
  for (TVelquinPersistent* object : DenseIdentities_) VelquinFree(object);
  for (auto& entry : Identities_) VelquinFree(entry.second);
}

TVelquinPersistent* TVelquinObjectReader::FindIdentity(uint32_t identity) const {
  // An unknown number gives null, which ReadObject takes as the start of a new object.
  if (identity < DenseIdentities_.size()) return DenseIdentities_[identity];
  auto it = Identities_.find(identity);
  return it == Identities_.end() ? nullptr : it->second;
}

void TVelquinObjectReader::AddIdentity(uint32_t identity, TVelquinPersistent* object) {
  ++IdentityCount_;
  // A number goes into the vector only when it is below four times the object count plus 1024, and
  // the vector at least doubles when it grows. Sparse, large numbers go into the map, so one big
  // number cannot force a huge allocation: as the tenth object, 1063 is dense and 5000 is mapped.
  if (identity < DenseIdentities_.size()) {
    DenseIdentities_[identity] = object;
  } else if (identity < 4 * IdentityCount_ + 1024) {
    DenseIdentities_.resize(std::max<size_t>(identity + 1, DenseIdentities_.size() * 2), nullptr);
    DenseIdentities_[identity] = object;
  } else {
    Identities_.emplace(identity, object);
  }
}

namespace {
[[noreturn]] void ThrowWrongClass(std::string_view name) {
  throw EVelquinPersistentError(
      VelquinFormat("Klasse \"%s\" ist an dieser Stelle nicht zulässig.", {name}));
}
}  // namespace

TVelquinPersistent* TVelquinObjectReader::ReadObject(const TVelquinClass* expected) {
  uint32_t identity = ReadCardinal();
  if (identity == 0) return nullptr;
  // A number seen before returns the same object with an added reference, after checking its class
  // against expected. A reference to an object whose body is still being read is refused, so
  // cycles fail on reading.
  if (TVelquinPersistent* object = FindIdentity(identity)) {
    if (expected && !object->ClassType().InheritsFrom(*expected))
      ThrowWrongClass(object->ClassName());
    if (std::find(Reading_.begin(), Reading_.end(), object) != Reading_.end()) {
      throw EVelquinPersistentError("Ein Objekt kann sich nicht selbst enthalten.");
    }
    object->AddRef();
    return object;
  }
  // The name is looked at where it lies when the window holds it; a copy
  // only where it does not.
  std::string copied;
  std::string_view name;
  const int32_t length = ReadInteger();
  // A length of zero or less leaves the name empty, which raises below.
  if (length > 0) {
    if (const uint8_t* bytes = Reader_.Peek(length)) {
      Reader_.Skip(length);
      name = std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    } else {
      int64_t available = Reader_.Available();
      // The length is checked against the remaining data only when Available is not negative.
      if (available >= 0 && length > available) {
        throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
      }
      copied.resize(static_cast<size_t>(length));
      Reader_.Read(copied.data(), length);
      name = copied;
    }
  }
  if (name.empty()) throw EVelquinPersistentError("Kein Klassenname gefunden.");
  // The last resolved class is cached, so a run of objects of one class looks up the registry
  // once.
  const TVelquinClass* cls = LastClass_;
  if (!cls || name != LastClassName_) {
    cls = VelquinClassRegistry().FindClass(name);
    LastClass_ = cls;
    LastClassName_ = name;
  }
  // Unknown classes and classes without a factory both raise here.
  if (!cls || !cls->Factory) {
    throw EVelquinPersistentError(VelquinFormat("Klasse \"%s\" wurde nicht registriert.", {name}));
  }
  // The class is checked before anything is created.
  if (expected && !cls->InheritsFrom(*expected)) ThrowWrongClass(name);
  TVelquinDepthGuard guard(*this);
  TVelquinPersistent* object = cls->Factory();
  // Entered before its body is read, so references inside the body find it.
  AddIdentity(identity, object);
  // Marked as being read until TDone pops it, also when ReadFrom throws. In that case the identity
  // table still holds the object, and the reader's destructor frees it.
  Reading_.push_back(object);
  struct TDone {
    std::vector<const TVelquinPersistent*>& Reading;
    ~TDone() { Reading.pop_back(); }
  } done{Reading_};
  object->ReadFrom(*this);
  // This extra reference belongs to the caller.
  object->AddRef();
  return object;
}

TVelquinPersistent* TVelquinObjectReader::ReadObjectBody(TVelquinPersistent* object,
                                                         const TVelquinClass& cls) {
  TVelquinDepthGuard guard(*this);
  TVelquinOwned<TVelquinPersistent> made;
  // When an object is given, its body is read into it and the caller keeps ownership. Otherwise
  // one is made, freed by made if reading throws, and handed to the caller on success.
  if (!object) {
    if (!cls.Factory) {
      throw EVelquinPersistentError(
          VelquinFormat("Klasse \"%s\" wurde nicht registriert.", {cls.Name}));
    }
    made.reset(cls.Factory());
    object = made.get();
  }
  object->ReadFrom(*this);
  (void)made.release();
  return object;
}

bool TVelquinObjectReader::ReadBoolean() { return ReadByte() != 0; }

long double TVelquinObjectReader::ReadExtended() {
  uint8_t bytes[sizeof(long double)] = {};
  // Only 10 bytes come from the stream; the rest of the zeroed buffer stays zero.
  Reader_.Read(bytes, 10);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

long double TVelquinObjectReader::ReadComp() { return static_cast<long double>(ReadInt64()); }

long double TVelquinObjectReader::ReadCurrency() {
  // Inverse of WriteCurrency: 123457 reads as 12.3457.
  return static_cast<long double>(ReadInt64()) / 10000.0L;
}

std::string TVelquinObjectReader::ReadString() {
  std::string value;
  ReadString(value);
  return value;
}

void TVelquinObjectReader::ReadStringSlow(std::string& text) {
  int32_t n = ReadInteger();
  // Zero and negative lengths both give an empty text.
  if (n <= 0) {
    text.clear();
    return;
  }
  // When the buffer holds the whole text, it is copied from there and skipped.
  if (const uint8_t* bytes = Reader_.Peek(n)) {
    Reader_.Skip(n);
    text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    return;
  }
  // A length beyond the data left is a damaged stream, not a reason to
  // allocate.
  int64_t available = Reader_.Available();
  if (available >= 0 && n > available) {
    throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  }
  text.resize(static_cast<size_t>(n));
  Reader_.Read(text.data(), n);
}

int32_t TVelquinObjectReader::ReadEnum(const TEnumInfo& info) {
  // Identifiers as declared are matched in the buffer, without a copy.
  int32_t n = Get<int32_t>();
  if (n > 0) {
    if (const uint8_t* bytes = Reader_.Peek(n)) {
      // An identifier matches only byte for byte, case included. When none matches, the bytes are
      // not skipped: the general path below reads them and leaves the decision to TextToEnum.
      for (size_t i = 0; i < info.Names.size(); ++i) {
        const std::string& name = info.Names[i];
        if (name.size() == static_cast<size_t>(n) &&
            std::memcmp(name.data(), bytes, name.size()) == 0) {
          Reader_.Skip(n);
          return static_cast<int32_t>(i);
        }
      }
    }
  }
  std::string text;
  if (n > 0) {
    int64_t available = Reader_.Available();
    if (available >= 0 && n > available) {
      throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
    }
    text.resize(static_cast<size_t>(n));
    Reader_.Read(text.data(), n);
  }
  return TextToEnum(info, text);
}

TGuid TVelquinObjectReader::ReadGuid() {
  TGuid g;
  g.D1 = ReadCardinal();
  g.D2 = ReadWord();
  g.D3 = ReadWord();
  Reader_.Read(g.D4.data(), 8);
  return g;
}

std::unique_ptr<TVelquinGraphic> TVelquinObjectReader::ReadGraphic(
    const std::function<std::unique_ptr<TVelquinGraphic>()>& factory) {
  std::string bytes = ReadString();
  // Empty bytes give null without calling the factory. Otherwise the factory must return a
  // graphic, which loads from a memory copy of the bytes.
  if (bytes.empty()) return nullptr;
  TVelquinMemoryStream memory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::unique_ptr<TVelquinGraphic> graphic = factory();
  graphic->LoadFromStream(memory);
  return graphic;
}

// ---- Default bodies ---------------------------------------------------------

void WriteDefaultBody(TVelquinObject& object, TVelquinObjectWriter& writer) {
  const char* base = reinterpret_cast<const char*>(&object);
  // Copy steps write the field's raw bytes, so those values are stored in this machine's layout
  // and byte order. Boolean and enumeration steps write identifiers and strings go out directly;
  // anything else leaves the first switch by break and reaches the accessor switch below.
  for (const TVelquinClass::TStreamStep& step : object.ClassType().BlockPlan(object)) {
    const TPropInfo* p = step.Prop;
    const char* field = base + step.Offset;
    switch (step.Op) {
      case TVelquinClass::TStreamOp::CopyBlock:
        writer.WriteBytes(field, static_cast<int32_t>(step.Size));
        continue;
      case TVelquinClass::TStreamOp::Copy1:
        writer.WriteBytes(field, 1);
        continue;
      case TVelquinClass::TStreamOp::Copy2:
        writer.WriteBytes(field, 2);
        continue;
      case TVelquinClass::TStreamOp::Copy4:
        writer.WriteBytes(field, 4);
        continue;
      case TVelquinClass::TStreamOp::Copy8:
        writer.WriteBytes(field, 8);
        continue;
      case TVelquinClass::TStreamOp::Boolean: {
        static constexpr std::string_view Names[2] = {"False", "True"};
        // The stored bool indexes the two identifiers.
        writer.WriteString(Names[*reinterpret_cast<const bool*>(field)]);
        continue;
      }
      case TVelquinClass::TStreamOp::Enumeration: {
        int32_t v;
        std::memcpy(&v, field, 4);
        // The value is read as 4 bytes. A value without an identifier falls to the accessor path,
        // which writes EnumToText's text instead.
        if (v >= 0 && static_cast<size_t>(v) < p->EnumInfo->Names.size()) {
          writer.WriteString(p->EnumInfo->Names[static_cast<size_t>(v)]);
          continue;
        }
        break;  // no identifier: the accessor's text
      }
      case TVelquinClass::TStreamOp::String:
      case TVelquinClass::TStreamOp::ShortString:
        writer.WriteString(*reinterpret_cast<const std::string*>(field));
        continue;
      case TVelquinClass::TStreamOp::Accessor:
        break;
    }
    switch (p->Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar: {
        int32_t v = p->GetOrd(object);
        // The ordinal type sets the width: 1, 2 or 4 bytes.
        switch (p->OrdType) {
          case TOrdType::otSByte:
          case TOrdType::otUByte:
            writer.WriteByte(static_cast<uint8_t>(v));
            break;
          case TOrdType::otSWord:
          case TOrdType::otUWord:
            writer.WriteWord(static_cast<uint16_t>(v));
            break;
          case TOrdType::otSLong:
          case TOrdType::otULong:
            writer.WriteInteger(v);
            break;
        }
        break;
      }
      case TTypeKind::tkInt64:
        writer.WriteInt64(p->GetInt64(object));
        break;
      case TTypeKind::tkEnumeration:
        writer.WriteString(EnumToText(*p->EnumInfo, p->GetOrd(object)));
        break;
      case TTypeKind::tkSet:
        writer.WriteString(
            SetToText(*p->EnumInfo, static_cast<uint32_t>(p->GetOrd(object)), false));
        break;
      case TTypeKind::tkFloat: {
        long double v = p->GetFloat(object);
        switch (p->FloatType) {
          case TFloatType::ftSingle:
            writer.WriteSingle(static_cast<float>(v));
            break;
          case TFloatType::ftDouble:
            writer.WriteDouble(static_cast<double>(v));
            break;
          case TFloatType::ftExtended:
            writer.WriteExtended(v);
            break;
          case TFloatType::ftComp:
            writer.WriteComp(v);
            break;
          case TFloatType::ftCurr:
            writer.WriteCurrency(v);
            break;
        }
        break;
      }
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        writer.WriteString(p->GetStr(object));
        break;
      case TTypeKind::tkClass:
        // Class properties must hold persistent objects.
        if (!p->PropClass || !p->PropClass->InheritsFrom(TVelquinPersistent::StaticClass())) {
          ThrowNotSerializable(p->Name);
        }
        // A writable property is written as a numbered reference that other properties may share,
        // a read-only one as an inline body.
        if (p->IsWritable()) {
          writer.WriteObject(p->GetObject(object));
        } else {
          writer.WriteObjectBody(p->GetObject(object));
        }
        break;
      default:
        ThrowNotSerializable(p->Name);
    }
  }
}

namespace {

int32_t ReadOrdinal(TVelquinObjectReader& reader, TOrdType type) {
  // Signedness follows the type: a stored byte 0xFF reads as -1 for otSByte and 255 for otUByte.
  switch (type) {
    case TOrdType::otSByte:
      return reader.ReadShortInt();
    case TOrdType::otUByte:
      return reader.ReadByte();
    case TOrdType::otSWord:
      return reader.ReadSmallInt();
    case TOrdType::otUWord:
      return reader.ReadWord();
    case TOrdType::otSLong:
    case TOrdType::otULong:
      break;
  }
  return reader.ReadInteger();
}

long double ReadFloat(TVelquinObjectReader& reader, TFloatType type) {
  switch (type) {
    case TFloatType::ftSingle:
      return reader.ReadSingle();
    case TFloatType::ftDouble:
      return reader.ReadDouble();
    case TFloatType::ftExtended:
      return reader.ReadExtended();
    case TFloatType::ftComp:
      return reader.ReadComp();
    case TFloatType::ftCurr:
      return reader.ReadCurrency();
  }
  // Reached only for a value outside the enumeration.
  return 0;
}

// One property through its accessors.
void ReadProperty(TVelquinObject& object, const TPropInfo* p, TVelquinObjectReader& reader) {
  // Mirrors the accessor path of WriteDefaultBody, and must read in the same order.
  switch (p->Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
      p->SetOrd(object, ReadOrdinal(reader, p->OrdType));
      break;
    case TTypeKind::tkInt64:
      p->SetInt64(object, reader.ReadInt64());
      break;
    case TTypeKind::tkEnumeration:
      p->SetOrd(object, reader.ReadEnum(*p->EnumInfo));
      break;
    case TTypeKind::tkSet:
      p->SetOrd(object, static_cast<int32_t>(TextToSet(*p->EnumInfo, reader.ReadString())));
      break;
    case TTypeKind::tkFloat:
      p->SetFloat(object, ReadFloat(reader, p->FloatType));
      break;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      // Reads into the member itself when StrField is available. A short string is cut to
      // MaxLength after reading.
      if (p->StrField) {
        std::string& field = p->StrField(object);
        reader.ReadString(field);
        if (p->Kind == TTypeKind::tkString && field.size() > static_cast<size_t>(p->MaxLength)) {
          field.resize(static_cast<size_t>(p->MaxLength));
        }
      } else {
        p->SetStr(object, reader.ReadString());
      }
      break;
    case TTypeKind::tkClass: {
      if (!p->PropClass || !p->PropClass->InheritsFrom(TVelquinPersistent::StaticClass())) {
        ThrowNotSerializable(p->Name);
      }
      TVelquinObject* current = p->GetObject(object);
      if (p->IsWritable()) {
        // The object made by the constructor is replaced by the stream's.
        if (current) p->SetObject(object, nullptr, true);
        // The old object was dropped before reading, so a failing read leaves the property empty.
        // read owns the new object until SetObject has taken it.
        TVelquinOwned<TVelquinPersistent> read(reader.ReadObject(p->PropClass));
        p->SetObject(object, read.get(), true);
        (void)read.release();
      } else if (current) {
        // A read-only object is filled in place; a missing one raises.
        reader.ReadObjectBody(AsPersistent(current), *p->PropClass);
      } else {
        throw EVelquinPersistentError(std::string(NilInstance));
      }
      break;
    }
    default:
      ThrowNotSerializable(p->Name);
  }
}

}  // namespace

void ReadDefaultBody(TVelquinObject& object, TVelquinObjectReader& reader) {
  using Op = TVelquinClass::TStreamOp;
  char* base = reinterpret_cast<char*>(&object);
  // The plan must be the one the writer used, since copy steps read raw bytes straight over the
  // fields in the same order.
  for (const TVelquinClass::TStreamStep& step : object.ClassType().BlockPlan(object)) {
    // Plain fields are filled in place, without the accessors' calls.
    char* field = base + step.Offset;
    switch (step.Op) {
      case Op::CopyBlock:
        reader.ReadBytes(field, static_cast<int32_t>(step.Size));
        break;
      case Op::Copy1:
        reader.ReadBytes(field, 1);
        break;
      case Op::Copy2:
        reader.ReadBytes(field, 2);
        break;
      case Op::Copy4:
        reader.ReadBytes(field, 4);
        break;
      case Op::Copy8:
        reader.ReadBytes(field, 8);
        break;
      case Op::Boolean:
        *reinterpret_cast<bool*>(field) = reader.ReadBooleanEnum();
        break;
      case Op::Enumeration: {
        // Decoded by identifier and stored as 4 bytes, matching the write side.
        const int32_t v = reader.ReadEnum(*step.Prop->EnumInfo);
        std::memcpy(field, &v, 4);
        break;
      }
      case Op::String:
        reader.ReadString(*reinterpret_cast<std::string*>(field));
        break;
      case Op::ShortString: {
        auto& text = *reinterpret_cast<std::string*>(field);
        reader.ReadString(text);
        // The cut happens after reading, because the stored text may be longer than MaxLength.
        if (text.size() > static_cast<size_t>(step.Prop->MaxLength)) {
          text.resize(static_cast<size_t>(step.Prop->MaxLength));
        }
        break;
      }
      case Op::Accessor:
        ReadProperty(object, step.Prop, reader);
        break;
    }
  }
}
