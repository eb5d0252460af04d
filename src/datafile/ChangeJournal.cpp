/*
 * Keeps an encrypted, append-only journal of every edit step made to an open data file, so that
 * unsaved changes can be replayed after the program ended without saving. The edit history reports
 * each step through StepTaken. EncodeJournalStep names what the step touched by student place and
 * ID, course or remark index, and property name. Append seals that record with AES-128-GCM under
 * keys derived from the data file's key and a per-journal salt, and writes it; a worker thread
 * then flushes the written bytes in batches. On the next load, Inspect reads the leftover journal
 * and checks it against the data file's fingerprint and path, and ReplayJournal applies its steps
 * as undoable edits, stopping at the first that does not fit. Saved and Ended delete the journal
 * once it is no longer needed.
 */
#include "datafile/ChangeJournal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinFileStreams.h"

namespace {

constexpr char Magic[8] = {'G', 'L', 'X', 'J', 'R', 'N', 'L', '1'};
// The header is the magic bytes followed by the journal's 16-byte salt; the first record starts
// right after it.
constexpr size_t HeaderSize = sizeof(Magic) + 16;
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;
// Each record is a 12-byte nonce, a 4-byte masked length, the ciphertext and a 16-byte GCM tag. A
// record holding 100 plaintext bytes therefore takes 132 bytes in the file.
constexpr size_t RecordOverhead = NonceSize + 4 + TagSize;
// The first plaintext byte of every record gives its type: record 0 must be the identity record,
// and every later record must be a step.
constexpr uint8_t IdentityRecord = 0;
constexpr uint8_t StepRecord = 1;
// This is the HKDF info input, so changing it changes every derived key, and journals written
// before the change could no longer be opened.
constexpr std::string_view KeyLabel = "Gradelux 6 change journal";

// Milliseconds since the epoch of the system clock; stored in each record and reported back as
// LastChangeMs.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- Bytes -----------------------------------------------------------------------

class TWriter {
 public:
  // All integers are written little-endian, lowest byte first, at fixed width: U32(0x01020304)
  // appends the bytes 04 03 02 01, which TReader::U32 reassembles.
  void U8(uint8_t v) { Out.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  // A double is written as its raw bit pattern, so it reads back bit for bit, including NaN and
  // negative zero.
  void F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
  }
  // A string is written as its byte count followed by its bytes, with no terminator, which is the
  // layout TReader::Str expects.
  void Str(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    Out.append(s);
  }
  std::string Out;
};

// Every read checks what is left; a failed read leaves the reader failed.
class TReader {
 public:
  // The reader only views the bytes, so the caller's buffer must outlive it.
  explicit TReader(std::string_view in) : In(in) {}
  bool Ok() const { return Ok_; }
  void Fail() { Ok_ = false; }
  bool AtEnd() const { return Pos == In.size(); }
  // A failed read returns 0, and every later read fails as well, so a caller can read a whole
  // record and check Ok() once at the end.
  uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(In[Pos++]);
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(In[Pos++])) << (8 * i);
    return v;
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<uint8_t>(In[Pos++])) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  double F64() {
    uint64_t bits = U64();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // If the stated length is larger than what is left, the reader fails and returns an empty string
  // instead of reading past the end.
  std::string Str() {
    uint32_t n = U32();
    if (!Need(n)) return {};
    std::string s(In.substr(Pos, n));
    Pos += n;
    return s;
  }
  void Bytes(uint8_t* out, size_t n) {
    if (!Need(n)) return;
    std::memcpy(out, In.data() + Pos, n);
    Pos += n;
  }
  // A count of items that each take at least one byte.
  uint32_t Count() {
    // Because every item takes at least one byte, a count larger than the bytes left cannot be
    // right. With 10 bytes left, a count of 11 fails the reader, so a damaged count can never
    // drive a loop of billions of rounds.
    uint32_t n = U32();
    if (n > In.size() - std::min(Pos, In.size())) Ok_ = false;
    return Ok_ ? n : 0;
  }

 private:
  // The check compares n against the bytes remaining rather than computing Pos + n, so a huge n
  // cannot wrap around. Once the reader has failed, every later call answers false.
  bool Need(size_t n) {
    if (!Ok_ || n > In.size() - Pos) {
      Ok_ = false;
      return false;
    }
    return true;
  }
  std::string_view In;
  size_t Pos = 0;
  bool Ok_ = true;
};

// ---- Cipher ----------------------------------------------------------------------

struct CtxDeleter {
  // The two overloads let one deleter type free both cipher contexts and key-derivation contexts
  // through unique_ptr.
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// Every OpenSSL failure in this file ends up here, as an exception carrying a message the user can
// read.
[[noreturn]] void CryptoFailure() {
  throw EVelquinException("Die Verschlüsselung ist fehlgeschlagen.");
}

}  // namespace

// The record keys: HKDF-SHA256 from the data file's key and the journal's
// salt; one for AES-128-GCM, one that hides each record's length.
TJournalKeys DeriveJournalKeys(const TVelquinFileCipher& cipher,
                               const std::array<uint8_t, 16>& salt) {
  // Thirty-two bytes are derived: the first 16 become the GCM sealing key and the last 16 the key
  // that masks record lengths.
  std::array<uint8_t, 32> key{};
  std::unique_ptr<EVP_PKEY_CTX, CtxDeleter> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  size_t length = key.size();
  // Any OpenSSL failure, or output shorter than 32 bytes, raises rather than leaving a partly
  // filled key.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt.data(), int(salt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), cipher.Key().data(), int(cipher.Key().size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const uint8_t*>(KeyLabel.data()),
                                  int(KeyLabel.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), key.data(), &length) <= 0 || length != key.size()) {
    CryptoFailure();
  }
  TJournalKeys keys;
  std::memcpy(keys.Seal.data(), key.data(), 16);
  std::memcpy(keys.Mask.data(), key.data() + 16, 16);
  return keys;
}

namespace {

// A record's length is stored XORed with the encryption of its nonce, so
// that equal lengths do not repeat in the file.
uint32_t LengthMask(const TJournalKeys& keys, const uint8_t* nonce) {
  // The 12-byte nonce is padded with zeros to one AES block. ECB without padding over that single
  // block is just one block encryption under the mask key.
  uint8_t block[16] = {};
  std::memcpy(block, nonce, NonceSize);
  // The output buffer is two blocks long so that EncryptUpdate has room beyond its 16-byte input;
  // only 16 bytes are written.
  uint8_t out[32];
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!ctx ||
      !EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keys.Mask.data(), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
      !EVP_EncryptUpdate(ctx.get(), out, &n, block, 16) || n != 16) {
    CryptoFailure();
  }
  // The first four encrypted bytes, read little-endian, form the mask. The reader rebuilds the
  // same mask from the nonce it finds in the file.
  return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

// Record number and length are bound to the record.
std::string Aad(const std::array<uint8_t, 16>& salt, uint64_t number, uint32_t length) {
  // The associated data is salt (16) + record number (8) + length (4), 28 bytes in all. A record
  // copied to another place, into another journal, or with an altered length therefore fails its
  // tag check.
  TWriter w;
  w.Out.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  w.U64(number);
  w.U32(length);
  return w.Out;
}

std::string SealRecord(const TJournalKeys& keys, const std::array<uint8_t, 16>& salt,
                       uint64_t number, std::string_view plaintext) {
  // The output layout is nonce, masked length, ciphertext, then tag, and its size is fixed in
  // advance at RecordOverhead plus the plaintext length.
  const auto length = static_cast<uint32_t>(plaintext.size());
  std::string out(RecordOverhead + plaintext.size(), '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  uint8_t* nonce = bytes;
  uint8_t* cipherText = bytes + NonceSize + 4;
  uint8_t* tag = cipherText + plaintext.size();
  // Each record gets a fresh random nonce, which both the GCM seal and the length mask depend on.
  if (RAND_bytes(nonce, NonceSize) != 1) CryptoFailure();
  // Because the mask comes from the record's own nonce, two records of equal length store
  // different bytes in the length field.
  const uint32_t masked = length ^ LengthMask(keys, nonce);
  for (int i = 0; i < 4; ++i) bytes[NonceSize + i] = static_cast<uint8_t>(masked >> (8 * i));
  const auto& key = keys.Seal;
  const std::string aad = Aad(salt, number, length);
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The order the OpenSSL GCM calls need is: associated data first with no output, then the
  // plaintext, then finalisation, then reading out the tag.
  if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nonce) ||
      !EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()),
                         int(aad.size())) ||
      !EVP_EncryptUpdate(ctx.get(), cipherText, &n,
                         reinterpret_cast<const uint8_t*>(plaintext.data()), int(length)) ||
      !EVP_EncryptFinal_ex(ctx.get(), cipherText + n, &n) ||
      !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag)) {
    CryptoFailure();
  }
  return out;
}

// The plaintext, or nothing when the record fails its check.
std::optional<std::string> OpenRecord(const TJournalKeys& keys, const std::array<uint8_t, 16>& salt,
                                      uint64_t number, std::string_view record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  // The length is taken from the record's size, not from the stored field. ReadJournal only passes
  // records that are at least RecordOverhead long.
  const auto length = static_cast<uint32_t>(record.size() - RecordOverhead);
  const uint8_t* nonce = bytes;
  const uint8_t* cipherText = bytes + NonceSize + 4;
  const auto& key = keys.Seal;
  uint8_t tag[TagSize];
  std::memcpy(tag, cipherText + length, TagSize);
  const std::string aad = Aad(salt, number, length);
  std::string plain(length, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The expected tag is set before DecryptFinal, which answers 0 or less when the tag does not
  // match; the decrypted bytes are then dropped.
  if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nonce) ||
      !EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()),
                         int(aad.size())) ||
      !EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &n, cipherText,
                         int(length)) ||
      !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag) ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()) + n, &n) <= 0) {
    return std::nullopt;
  }
  return plain;
}

// ---- Values and identities ---------------------------------------------------------

bool Within(const void* address, const void* object, size_t size) {
  // This tests the half-open range [object, object + size), so an address one past the end of the
  // object does not count as inside it.
  const auto a = reinterpret_cast<uintptr_t>(address);
  const auto o = reinterpret_cast<uintptr_t>(object);
  return a >= o && a < o + size;
}

// Only a non-object property whose field address equals the given address exactly is returned, so
// an address in the middle of a field matches nothing. The const_cast is needed only because
// FieldAddress takes a non-const object.
const TPropInfo* PropertyAt(const TVelquinObject& object, const void* address) {
  auto& o = const_cast<TVelquinObject&>(object);
  for (const TPropInfo* p : object.ClassType().Properties()) {
    if (p->Kind != TTypeKind::tkClass && p->FieldAddress && p->FieldAddress(o) == address) return p;
  }
  return nullptr;
}

// This is a linear search by exact name that returns the first match, or nullptr when the class
// has no such property.
const TPropInfo* PropertyNamed(const TVelquinClass& cls, std::string_view name) {
  for (const TPropInfo* p : cls.Properties()) {
    if (p->Name == name) return p;
  }
  return nullptr;
}

// Every kind other than 64-bit integers, floats and strings (integers, enumerations, booleans) is
// stored as an Ordinal read through GetOrd.
TJournalValue::TKind KindOf(const TPropInfo& p) {
  switch (p.Kind) {
    case TTypeKind::tkInt64:
      return TJournalValue::TKind::Int64;
    case TTypeKind::tkFloat:
      return TJournalValue::TKind::Float;
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      return TJournalValue::TKind::Text;
    default:
      return TJournalValue::TKind::Ordinal;
  }
}

// The field types the model's writes use; the replay sets them typed so that
// each becomes an undoable step.
enum class TFieldType { None, Int32, Int16, Bool, Single, Double, Text };

// Only writable fields with a known address and the exact expected storage size are recorded or
// replayed; any other field is None. For example, a signed 2-byte integer field is Int16, while a
// signed 4-byte field declared with a 2-byte ordinal type is None.
TFieldType FieldTypeOf(const TPropInfo& p) {
  if (!p.FieldAddress || !p.IsWritable()) return TFieldType::None;
  switch (p.Kind) {
    case TTypeKind::tkInteger:
      if (p.OrdType == TOrdType::otSLong && p.FieldSize == 4) return TFieldType::Int32;
      if (p.OrdType == TOrdType::otSWord && p.FieldSize == 2) return TFieldType::Int16;
      return TFieldType::None;
    case TTypeKind::tkEnumeration:
      return p.EnumInfo == &BooleanEnumInfo && p.FieldSize == 1 ? TFieldType::Bool
                                                                : TFieldType::None;
    case TTypeKind::tkFloat:
      if (p.FloatType == TFloatType::ftSingle && p.FieldSize == 4) return TFieldType::Single;
      if (p.FloatType == TFloatType::ftDouble && p.FieldSize == 8) return TFieldType::Double;
      return TFieldType::None;
    case TTypeKind::tkLString:
      return p.StrField ? TFieldType::Text : TFieldType::None;
    default:
      return TFieldType::None;
  }
}

// Reads the field's current value through the property's getter that matches KindOf.
// EncodeJournalStep uses it, so a record always holds the value as it stands after the step.
TJournalValue ReadValue(const TVelquinObject& o, const TPropInfo& p) {
  TJournalValue v;
  v.Kind = KindOf(p);
  switch (v.Kind) {
    case TJournalValue::TKind::Ordinal:
      v.Integer = p.GetOrd(o);
      break;
    case TJournalValue::TKind::Int64:
      v.Integer = p.GetInt64(o);
      break;
    case TJournalValue::TKind::Float:
      v.Real = static_cast<double>(p.GetFloat(o));
      break;
    case TJournalValue::TKind::Text:
      v.Text = p.GetStr(o);
      break;
  }
  return v;
}

// Whether v fits p (kind and range), so that setting it cannot fail.
bool Fits(const TPropInfo& p, const TJournalValue& v) {
  // The kind stored in the record must match the property's kind before its range is checked, so a
  // Text value can never reach an integer field.
  if (v.Kind != KindOf(p)) return false;
  switch (FieldTypeOf(p)) {
    case TFieldType::Int32:
      // A value of 40000 fits an Int32 field but not an Int16 field, so a step that would set a
      // 16-bit field to 40000 is rejected as a whole.
      return v.Integer >= INT32_MIN && v.Integer <= INT32_MAX;
    case TFieldType::Int16:
      return v.Integer >= INT16_MIN && v.Integer <= INT16_MAX;
    case TFieldType::Bool:
      return v.Integer == 0 || v.Integer == 1;
    case TFieldType::Single:
    case TFieldType::Double:
    case TFieldType::Text:
      return true;
    // A None field never fits, so a property the journal cannot write is never touched during
    // replay.
    case TFieldType::None:
      break;
  }
  return false;
}

// Sets a fitting value as an undoable step.
void SetValue(TEditHistory* history, TVelquinObject& o, const TPropInfo& p, const TJournalValue& v,
              const std::string& text) {
  // The field is written through its address, using the exact C++ type FieldTypeOf matched, so the
  // cast agrees with the storage size checked there. Callers must have checked the value with
  // Fits, because casts such as the one to int16_t would otherwise truncate.
  void* field = p.FieldAddress(o);
  switch (FieldTypeOf(p)) {
    case TFieldType::Int32:
      SetWithUndo(history, *static_cast<int32_t*>(field), static_cast<int32_t>(v.Integer), text);
      break;
    case TFieldType::Int16:
      SetWithUndo(history, *static_cast<int16_t*>(field), static_cast<int16_t>(v.Integer), text);
      break;
    case TFieldType::Bool:
      SetWithUndo(history, *static_cast<bool*>(field), v.Integer != 0, text);
      break;
    case TFieldType::Single:
      SetWithUndo(history, *static_cast<float*>(field), static_cast<float>(v.Real), text);
      break;
    case TFieldType::Double:
      SetWithUndo(history, *static_cast<double*>(field), v.Real, text);
      break;
    case TFieldType::Text:
      SetWithUndo(history, p.StrField(o), v.Text, text);
      break;
    case TFieldType::None:
      break;
  }
}

// A value is written as a kind byte followed by its payload: 8 bytes for integers and floats, or a
// length-prefixed string. ReadValue(TReader&) mirrors this layout.
void WriteValue(TWriter& w, const TJournalValue& v) {
  w.U8(static_cast<uint8_t>(v.Kind));
  switch (v.Kind) {
    case TJournalValue::TKind::Ordinal:
    case TJournalValue::TKind::Int64:
      w.I64(v.Integer);
      break;
    case TJournalValue::TKind::Float:
      w.F64(v.Real);
      break;
    case TJournalValue::TKind::Text:
      w.Str(v.Text);
      break;
  }
}

TJournalValue ReadValue(TReader& r) {
  TJournalValue v;
  const uint8_t kind = r.U8();
  // Kind bytes 1 and 2 are cast straight to TKind. Any byte outside 1–4 fails the reader, and
  // DecodeJournalStep then rejects the whole step.
  switch (kind) {
    case 1:
    case 2:
      v.Kind = static_cast<TJournalValue::TKind>(kind);
      v.Integer = r.I64();
      break;
    case 3:
      v.Kind = TJournalValue::TKind::Float;
      v.Real = r.F64();
      break;
    case 4:
      v.Kind = TJournalValue::TKind::Text;
      v.Text = r.Str();
      break;
    default:
      r.Fail();
  }
  return v;
}

// A reference is its kind byte, then, unless it is the root, the student's index and ID; element
// references add the index, and courses add the course check as well. A course reference therefore
// takes 1 + 4 + 4 + 4 + 4 = 17 bytes.
void WriteRef(TWriter& w, const TJournalObjectRef& ref) {
  w.U8(static_cast<uint8_t>(ref.Kind));
  if (ref.Kind == TJournalObjectRef::TKind::Root) return;
  w.U32(ref.StudentIndex);
  w.I32(ref.StudentID);
  if (ref.Kind == TJournalObjectRef::TKind::Student) return;
  w.U32(ref.Index);
  if (ref.Kind == TJournalObjectRef::TKind::Course) w.I32(ref.CourseCheck);
}

// Kinds above 3 are refused outright. Each branch returns the reader's state, so a reference cut
// short counts as unreadable.
bool ReadRef(TReader& r, TJournalObjectRef& ref) {
  const uint8_t kind = r.U8();
  if (kind > 3) return false;
  ref.Kind = static_cast<TJournalObjectRef::TKind>(kind);
  if (ref.Kind == TJournalObjectRef::TKind::Root) return r.Ok();
  ref.StudentIndex = r.U32();
  ref.StudentID = r.I32();
  if (ref.Kind == TJournalObjectRef::TKind::Student) return r.Ok();
  ref.Index = r.U32();
  if (ref.Kind == TJournalObjectRef::TKind::Course) ref.CourseCheck = r.I32();
  return r.Ok();
}

// A missing list counts as empty, which lets the loops below skip it without a separate null
// check.
int32_t CountOf(const TVelquinArrayList* list) { return list ? list->Count() : 0; }

// Finds what a step touched, by identity, in the file as it is now.
class TIdentityFinder {
 public:
  // The finder only holds a reference to the file; the file must stay unchanged while the finder
  // is used.
  explicit TIdentityFinder(const TGradeluxDatei& file) : File(file) {}

  // The object holding a field and the property it is.
  bool FindField(const void* address, TJournalObjectRef& ref, const TPropInfo*& prop) const {
    // The file object itself is tried first; its fields get a root reference.
    if (Within(address, &File, sizeof(TGradeluxDatei))) {
      ref = {};
      prop = PropertyAt(File, address);
      return prop != nullptr;
    }
    const TSchuelerListe* students = File.SchuelerListe.get();
    const int32_t count = CountOf(students);
    for (int32_t k = 0; k < count; ++k) {
      // The search starts at the student found last and wraps around. With 30 students and
      // LastStudent 12, the order is 12…29 and then 0…11. The clamp keeps the start in range when
      // the list has shrunk, and the loop does not run when there are no students.
      const int32_t i = (std::clamp(LastStudent, 0, count - 1) + k) % count;
      const TSchueler* s = students->Items(i);
      if (!s) continue;
      // A hit inside a student's objects still fails when the address lies in no property field;
      // the hint is updated either way.
      if (FindInStudent(*s, i, address, ref, prop)) {
        LastStudent = i;
        return prop != nullptr;
      }
    }
    return false;
  }

  // The owner of a list and the name of the list property.
  bool FindList(const TVelquinArrayList* list, TJournalObjectRef& owner, std::string& name) const {
    // The file's own list properties are tried first, then those of each student in order; the
    // first owner that holds this exact list object wins.
    if (OwnedList(File, list, name)) {
      owner = {};
      return true;
    }
    const TSchuelerListe* students = File.SchuelerListe.get();
    for (int32_t i = 0; i < CountOf(students); ++i) {
      const TSchueler* s = students->Items(i);
      if (s && OwnedList(*s, list, name)) {
        owner = StudentRef(*s, i);
        return true;
      }
    }
    return false;
  }

 private:
  // The reference records both the place and the ID, so that StudentFor can confirm the place or
  // fall back to the ID.
  static TJournalObjectRef StudentRef(const TSchueler& s, int32_t index) {
    TJournalObjectRef ref;
    ref.Kind = TJournalObjectRef::TKind::Student;
    ref.StudentIndex = static_cast<uint32_t>(index);
    ref.StudentID = s.ID;
    return ref;
  }

  // Matches by object identity: the list property whose object is this very list.
  static bool OwnedList(const TVelquinObject& owner, const TVelquinArrayList* list,
                        std::string& name) {
    for (const TPropInfo* p : owner.ClassType().Properties()) {
      if (p->Kind == TTypeKind::tkClass && p->GetObject && p->GetObject(owner) == list) {
        name = p->Name;
        return true;
      }
    }
    return false;
  }

  static bool FindInStudent(const TSchueler& s, int32_t index, const void* address,
                            TJournalObjectRef& ref, const TPropInfo*& prop) {
    // The student's own storage is tried first, then each of its courses, then each of its
    // remarks. Only memory inside these three kinds of object can be named.
    if (Within(address, &s, sizeof(TSchueler))) {
      ref = StudentRef(s, index);
      prop = PropertyAt(s, address);
      return true;
    }
    const TKursListe* courses = s.Kursliste.get();
    for (int32_t j = 0; j < CountOf(courses); ++j) {
      const TKurs* k = courses->Items(j);
      if (k && Within(address, k, sizeof(TKurs))) {
        ref = StudentRef(s, index);
        ref.Kind = TJournalObjectRef::TKind::Course;
        ref.Index = static_cast<uint32_t>(j);
        // The course's TavoranID is stored as a check, so that ObjectFor refuses a different
        // course that now stands at the same index.
        ref.CourseCheck = k->TavoranID;
        prop = PropertyAt(*k, address);
        return true;
      }
    }
    const TZeugnisbemerkungen* remarks = s.Bemerkungen.get();
    for (int32_t j = 0; j < CountOf(remarks); ++j) {
      const TBemerkung* b = remarks->Items(j);
      if (b && Within(address, b, sizeof(TBemerkung))) {
        ref = StudentRef(s, index);
        ref.Kind = TJournalObjectRef::TKind::Remark;
        ref.Index = static_cast<uint32_t>(j);
        prop = PropertyAt(*b, address);
        return true;
      }
    }
    return false;
  }

  const TGradeluxDatei& File;
  // The student edited last is the likeliest next; a hint only, checked.
  static inline thread_local int32_t LastStudent = 0;
};

// ---- Resolving a step against the file ----------------------------------------------

TSchueler* StudentFor(TGradeluxDatei& file, const TJournalObjectRef& ref) {
  // The fast path takes the stored index and accepts it only if the ID there matches. Otherwise
  // the ID must be unique: if index 5 now holds ID 900 and ID 812 appears only at index 7, index 7
  // is used; if ID 812 appears twice, the result is nullptr.
  TSchuelerListe* students = file.SchuelerListe.get();
  const int32_t count = CountOf(students);
  if (ref.StudentIndex < static_cast<uint32_t>(count)) {
    TSchueler* s = students->Items(static_cast<int32_t>(ref.StudentIndex));
    if (s && s->ID == ref.StudentID) return s;
  }
  // The place did not match: the ID decides when it is unique.
  TSchueler* found = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    TSchueler* s = students->Items(i);
    if (s && s->ID == ref.StudentID) {
      if (found) return nullptr;
      found = s;
    }
  }
  return found;
}

TVelquinArrayList* ListFor(TGradeluxDatei& file, const TJournalObjectRef& owner,
                           const std::string& name) {
  TVelquinObject* object = nullptr;
  if (owner.Kind == TJournalObjectRef::TKind::Root) {
    object = &file;
  } else if (owner.Kind == TJournalObjectRef::TKind::Student) {
    object = StudentFor(file, owner);
  }
  if (!object) return nullptr;
  const TPropInfo* p = PropertyNamed(object->ClassType(), name);
  if (!p || p->Kind != TTypeKind::tkClass || !p->GetObject) return nullptr;
  return dynamic_cast<TVelquinArrayList*>(p->GetObject(*object));
}

// The list an element reference points into (nullptr for root and student).
TVelquinArrayList* ContainerOf(TGradeluxDatei& file, const TJournalObjectRef& ref) {
  // The list is chosen by the kind of reference, since courses live in Kursliste and remarks in
  // Bemerkungen; the element's index is not checked here.
  if (ref.Kind != TJournalObjectRef::TKind::Course && ref.Kind != TJournalObjectRef::TKind::Remark)
    return nullptr;
  TSchueler* s = StudentFor(file, ref);
  if (!s) return nullptr;
  return ref.Kind == TJournalObjectRef::TKind::Course
             ? static_cast<TVelquinArrayList*>(s->Kursliste.get())
             : static_cast<TVelquinArrayList*>(s->Bemerkungen.get());
}

TVelquinObject* ObjectFor(TGradeluxDatei& file, const TJournalObjectRef& ref) {
  // Element references need both a valid index and, for courses, a matching TavoranID. A course
  // replaced at the same index is therefore refused instead of being written to.
  switch (ref.Kind) {
    case TJournalObjectRef::TKind::Root:
      return &file;
    case TJournalObjectRef::TKind::Student:
      return StudentFor(file, ref);
    case TJournalObjectRef::TKind::Course:
    case TJournalObjectRef::TKind::Remark: {
      TVelquinArrayList* list = ContainerOf(file, ref);
      if (!list || ref.Index >= static_cast<uint32_t>(list->Count())) return nullptr;
      TVelquinObject* o = list->GetItem(static_cast<int32_t>(ref.Index));
      if (o && ref.Kind == TJournalObjectRef::TKind::Course) {
        auto* k = dynamic_cast<TKurs*>(o);
        if (!k || k->TavoranID != ref.CourseCheck) return nullptr;
      }
      return o;
    }
  }
  return nullptr;
}

// Checks a whole step against the file before anything of it is applied, so
// that a step is applied completely or not at all.
bool StepFits(TGradeluxDatei& file, const TJournalStep& step) {
  // The step is simulated on list lengths alone, with nothing in the file changed.
  std::map<TVelquinArrayList*, int64_t> sizes;  // lists as the step leaves them
  auto sizeOf = [&](TVelquinArrayList* list) -> int64_t& {
    auto it = sizes.find(list);
    // The first time a list is seen, its current count is stored; every later operation on it
    // adjusts that entry.
    if (it == sizes.end()) it = sizes.emplace(list, list->Count()).first;
    return it->second;
  };
  for (const TJournalListOp& op : step.ListOps) {
    // The teacher adds and removes remarks only; students and courses are
    // found by their places, which no step may move.
    if (op.Owner.Kind != TJournalObjectRef::TKind::Student || op.List != "Bemerkungen") {
      return false;
    }
    TVelquinArrayList* list = ListFor(file, op.Owner, op.List);
    if (!list) return false;
    int64_t& size = sizeOf(list);
    if (op.Insert) {
      const TVelquinClass& cls = list->ElementClass();
      // An insert may go at the end but not beyond it. With 3 remarks, inserting at index 3 is
      // allowed and at index 4 is refused. Every recorded value must name a property of the
      // element class and fit it.
      if (op.Index > size || op.ElementClass != cls.Name || !cls.Factory) return false;
      for (const auto& [name, value] : op.Values) {
        const TPropInfo* p = PropertyNamed(cls, name);
        if (!p || !Fits(*p, value)) return false;
      }
      ++size;
    } else {
      // A removal needs an existing index: with 3 remarks, indexes 0–2 are accepted.
      if (op.Index >= size) return false;
      --size;
    }
  }
  // Fields are checked after the list operations, because records name field owners by where they
  // stand after the step.
  for (const TJournalFieldOp& f : step.Fields) {
    const TVelquinClass* cls = nullptr;
    if (TVelquinArrayList* list = ContainerOf(file, f.Object)) {
      const auto changed = sizes.find(list);
      if (changed == sizes.end()) {
        TVelquinObject* o = ObjectFor(file, f.Object);
        if (!o) return false;
        cls = &o->ClassType();
      } else {
        // A list the step reshaped: only the place can be checked now.
        if (f.Object.Kind == TJournalObjectRef::TKind::Course || f.Object.Index >= changed->second)
          return false;
        cls = &list->ElementClass();
      }
    } else {
      TVelquinObject* o = ObjectFor(file, f.Object);
      if (!o) return false;
      cls = &o->ClassType();
    }
    // Whichever way the class was found, the property must exist in it and accept the recorded
    // value.
    const TPropInfo* p = PropertyNamed(*cls, f.Property);
    if (!p || !Fits(*p, f.Value)) return false;
  }
  return true;
}

// ---- Files ---------------------------------------------------------------------------

std::string Canonical(const std::string& path) {
  // Resolves symlinks and relative parts of the path. When the path cannot be resolved, for
  // example because it does not exist, it is returned unchanged so that a journal name can still
  // be derived from it.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Turns an errno value into the same user-facing text used for failed writes elsewhere.
std::string ErrnoReason(int code) {
  return VelquinFileErrorReason(EVelquinFileHandleError(code), TVelquinFileAccess::Write);
}

// Loops until every byte is written, since write may take only part of the buffer, and retries on
// EINTR. On any other error it reports errno through the error parameter.
bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Syncing the folder makes a newly created or renamed directory entry durable. Failures are
// ignored here.
void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// For "/s/ab12.journal", attempt 2 gives "/s/ab12-beiseite-<yyyyMMdd-HHmmss>-2.journal". Attempt 0
// adds no counter, and a path without ".journal" keeps its full name as the base.
std::string AsideName(const std::string& journalPath, int attempt) {
  std::string base = journalPath;
  const std::string suffix = ".journal";
  if (base.ends_with(suffix)) base.resize(base.size() - suffix.size());
  std::string name =
      base + "-beiseite-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + suffix;
}

}  // namespace

// ---- Fingerprint -------------------------------------------------------------------------

TFileFingerprint FingerprintOf(std::string_view bytes) {
  // The fingerprint is the byte count plus SHA-256 of the bytes, the same value FingerprintOfFile
  // computes from a descriptor holding those bytes.
  TFileFingerprint fp;
  fp.Size = bytes.size();
  const QByteArray hash = QCryptographicHash::hash(QByteArrayView(bytes.data(), bytes.size()),
                                                   QCryptographicHash::Sha256);
  std::memcpy(fp.Hash.data(), hash.constData(), fp.Hash.size());
  return fp;
}

// Reads the whole file from offset 0 in 1 MiB chunks with pread. It never moves the descriptor's
// position, which the data file's stream shares. Read errors other than EINTR raise.
TFileFingerprint FingerprintOfFile(int fd) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  TFileFingerprint fp;
  std::vector<char> buffer(1 << 20);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EVelquinFileHandleError(errno);
    }
    if (n == 0) break;
    hash.addData(QByteArrayView(buffer.data(), n));
    offset += n;
  }
  fp.Size = static_cast<uint64_t>(offset);
  const QByteArray result = hash.result();
  std::memcpy(fp.Hash.data(), result.constData(), fp.Hash.size());
  return fp;
}

// ---- Reading -----------------------------------------------------------------------------

TJournalContents ReadJournal(std::string_view bytes, const TVelquinFileCipher& cipher) {
  TJournalContents c;
  // Only the first MaxJournalSize bytes are examined; anything beyond them is never read.
  if (bytes.size() > MaxJournalSize) bytes = bytes.substr(0, MaxJournalSize);
  if (bytes.size() < HeaderSize) {
    // An empty file is neither torn nor damaged, while a few bytes short of a full header count as
    // a torn write.
    c.Torn = !bytes.empty();
    return c;
  }
  // A wrong magic marks the file damaged before any key is derived or any record read.
  if (std::memcmp(bytes.data(), Magic, sizeof(Magic)) != 0) {
    c.Damaged = true;
    return c;
  }
  std::memcpy(c.Salt.data(), bytes.data() + sizeof(Magic), c.Salt.size());
  const TJournalKeys keys = DeriveJournalKeys(cipher, c.Salt);
  size_t pos = HeaderSize;
  // IntactSize always marks the end of the last record that opened, even when a later record
  // fails.
  c.IntactSize = pos;
  // The record number starts at 0 and enters the associated data, so each record opens only at its
  // own position in the sequence.
  for (uint64_t number = 0; pos < bytes.size(); ++number) {
    const size_t left = bytes.size() - pos;
    // Fewer bytes than a nonce and length field can only be the tail of an interrupted write.
    if (left < NonceSize + 4) {
      c.Torn = true;
      break;
    }
    const auto* nonce = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) length |= uint32_t(nonce[NonceSize + i]) << (8 * i);
    length ^= LengthMask(keys, nonce);
    // A length above MaxJournalRecord cannot come from this writer; the file is taken as damaged
    // before that length is used to size anything.
    if (length > MaxJournalRecord) {
      c.Damaged = true;
      break;
    }
    const size_t recordSize = RecordOverhead + length;
    // A record longer than what remains was cut off during writing: the file is torn, not damaged.
    if (recordSize > left) {
      c.Torn = true;
      break;
    }
    const std::optional<std::string> plain =
        OpenRecord(keys, c.Salt, number, bytes.substr(pos, recordSize));
    // Nine bytes is the smallest possible plaintext: the type byte plus the 8-byte time.
    if (!plain || plain->size() < 9) {
      c.Damaged = true;
      break;
    }
    TReader r(*plain);
    const uint8_t type = r.U8();
    const int64_t time = r.I64();
    if (number == 0) {
      if (type != IdentityRecord) {
        c.Damaged = true;
        break;
      }
      // The identity record holds the canonical data file path and the fingerprint the data file
      // had when the journal started.
      c.DataFilePath = r.Str();
      c.Fingerprint.Size = r.U64();
      r.Bytes(c.Fingerprint.Hash.data(), c.Fingerprint.Hash.size());
      if (!r.Ok()) {
        c.Damaged = true;
        break;
      }
      c.HasIdentity = true;
    } else {
      if (type != StepRecord) {
        c.Damaged = true;
        break;
      }
      // Steps are kept undecoded. StepEnds records the file offset just past each step, which the
      // constructor uses to cut the journal back to the replayed part.
      c.Steps.push_back(*plain);
      c.StepEnds.push_back(pos + recordSize);
    }
    // Ends up holding the time of the last intact record, whether identity or step.
    c.LastChangeMs = time;
    pos += recordSize;
    c.IntactSize = pos;
  }
  return c;
}

// Decodes the layout EncodeJournalStep writes, in the same order: type, time, event, text, list
// operations, then fields.
std::optional<TJournalStep> DecodeJournalStep(std::string_view payload) {
  TReader r(payload);
  TJournalStep step;
  if (r.U8() != StepRecord) return std::nullopt;
  step.TimeMs = r.I64();
  const uint8_t event = r.U8();
  // Event byte 0 is Pushed, 1 is Undone and 2 is Redone, matching the encoding in
  // EncodeJournalStep.
  if (event > 2) return std::nullopt;
  step.Event = event == 0   ? TEditHistoryEvent::Pushed
               : event == 1 ? TEditHistoryEvent::Undone
                            : TEditHistoryEvent::Redone;
  step.Text = r.Str();
  const uint32_t listOps = r.Count();
  for (uint32_t i = 0; i < listOps && r.Ok(); ++i) {
    TJournalListOp op;
    const uint8_t kind = r.U8();
    // Operation kind 1 is an insert and 2 a removal, as EncodeJournalStep writes them.
    if (kind != 1 && kind != 2) return std::nullopt;
    op.Insert = kind == 1;
    if (!ReadRef(r, op.Owner)) return std::nullopt;
    // The owner must be the root or a student here; StepFits narrows this further to a student's
    // remark list.
    if (op.Owner.Kind != TJournalObjectRef::TKind::Root &&
        op.Owner.Kind != TJournalObjectRef::TKind::Student)
      return std::nullopt;
    op.List = r.Str();
    op.Index = r.U32();
    if (op.Insert) {
      op.ElementClass = r.Str();
      const uint32_t values = r.Count();
      for (uint32_t j = 0; j < values && r.Ok(); ++j) {
        std::string name = r.Str();
        TJournalValue value = ReadValue(r);
        op.Values.emplace_back(std::move(name), std::move(value));
      }
    }
    step.ListOps.push_back(std::move(op));
  }
  const uint32_t fields = r.Count();
  for (uint32_t i = 0; i < fields && r.Ok(); ++i) {
    TJournalFieldOp f;
    if (!ReadRef(r, f.Object)) return std::nullopt;
    f.Property = r.Str();
    f.Value = ReadValue(r);
    step.Fields.push_back(std::move(f));
  }
  // Every byte must be used; trailing bytes make the whole step unreadable.
  if (!r.Ok() || !r.AtEnd()) return std::nullopt;
  return step;
}

// ---- Writing a step ------------------------------------------------------------------------

std::string EncodeJournalStep(const TGradeluxDatei& file, const TEditCommand& step,
                              TEditHistoryEvent event, int64_t timeMs) {
  std::vector<TEditEffect> effects;
  // Collects what the step changed; the flag tells an undo apart from a push or redo.
  step.Effects(event == TEditHistoryEvent::Undone, effects);
  const TIdentityFinder finder(file);

  TWriter listOps;
  uint32_t listOpCount = 0;
  std::vector<const TVelquinObject*> removed;
  for (const TEditEffect& e : effects) {
    // An effect that cannot be named by object and field cannot be replayed, so the step is
    // refused and StepTaken disables the journal.
    if (e.Kind == TEditEffect::TKind::Opaque) {
      throw EJournalUnrecordable(
          "Eine Änderung lässt sich nicht nach Schüler, Kurs und Feld "
          "benennen.");
    }
    if (e.Kind == TEditEffect::TKind::Field) continue;
    TJournalObjectRef owner;
    std::string name;
    // Only inserts into and removals from a student's remark list can be recorded, the same
    // restriction StepFits applies on replay.
    if (!e.List || !finder.FindList(e.List, owner, name) ||
        owner.Kind != TJournalObjectRef::TKind::Student || name != "Bemerkungen") {
      throw EJournalUnrecordable("Die geänderte Liste ist keine Bemerkungsliste eines Schülers.");
    }
    listOps.U8(e.Kind == TEditEffect::TKind::Insert ? 1 : 2);
    WriteRef(listOps, owner);
    listOps.Str(name);
    listOps.U32(static_cast<uint32_t>(e.Index));
    if (e.Kind == TEditEffect::TKind::Insert) {
      const auto* element = dynamic_cast<const TVelquinPersistent*>(e.Element);
      if (!element) throw EJournalUnrecordable("Ein eingefügtes Element ist leer.");
      listOps.Str(element->ClassType().Name);
      TWriter values;
      uint32_t count = 0;
      // An inserted element is recorded with all its recordable fields and their current values,
      // so that replay builds an equal element. Nested objects are refused because values are
      // stored flat.
      for (const TPropInfo* p : element->ClassType().Properties()) {
        if (p->Kind == TTypeKind::tkClass) {
          throw EJournalUnrecordable("Ein eingefügtes Element enthält weitere Objekte.");
        }
        if (FieldTypeOf(*p) == TFieldType::None) continue;
        values.Str(p->Name);
        WriteValue(values, ReadValue(*element, *p));
        ++count;
      }
      listOps.U32(count);
      listOps.Out += values.Out;
    } else if (e.Element) {
      // Removed elements are kept so that field effects pointing into them can be skipped below.
      removed.push_back(e.Element);
    }
    ++listOpCount;
  }

  // Fields last, by where their objects stand after the step, with the
  // values they have now.
  TWriter fields;
  uint32_t fieldCount = 0;
  // Each field is recorded once, even if the step changed it several times; the value written is
  // the current one, so the last change wins.
  std::set<const void*> seen;
  for (const TEditEffect& e : effects) {
    if (e.Kind != TEditEffect::TKind::Field || !seen.insert(e.Field).second) continue;
    TJournalObjectRef ref;
    const TPropInfo* prop = nullptr;
    if (!finder.FindField(e.Field, ref, prop)) {
      // A field of an element the step took out of the file needs no record.
      bool gone = false;
      // A field that is found in no object still in the file but lies inside a removed element is
      // skipped rather than refused.
      for (const TVelquinObject* o : removed) gone = gone || PropertyAt(*o, e.Field) != nullptr;
      if (gone) continue;
      throw EJournalUnrecordable("Ein geändertes Feld gehört zu keinem Objekt der Datei.");
    }
    if (!prop || FieldTypeOf(*prop) == TFieldType::None) {
      throw EJournalUnrecordable("Ein geändertes Feld hat eine unbekannte Art.");
    }
    // Resolving the reference again refuses references that replay could not resolve uniquely,
    // such as duplicate student IDs or a failed course check. The const_cast is needed only
    // because ObjectFor takes a non-const file.
    TVelquinObject* object = ObjectFor(const_cast<TGradeluxDatei&>(file), ref);
    if (!object) throw EJournalUnrecordable("Ein geändertes Objekt ist nicht eindeutig.");
    WriteRef(fields, ref);
    fields.Str(prop->Name);
    WriteValue(fields, ReadValue(*object, *prop));
    ++fieldCount;
  }

  // Counts must come before the operations they count, which is why the operations were collected
  // in separate writers first.
  TWriter w;
  w.U8(StepRecord);
  w.I64(timeMs);
  w.U8(event == TEditHistoryEvent::Undone ? 1 : event == TEditHistoryEvent::Redone ? 2 : 0);
  w.Str(step.Text());
  w.U32(listOpCount);
  w.Out += listOps.Out;
  w.U32(fieldCount);
  w.Out += fields.Out;
  return w.Out;
}

// ---- Replay ----------------------------------------------------------------------------

bool ApplyJournalStep(TGradeluxDatei& file, const TJournalStep& step) {
  // The whole step is checked before anything changes, so each of the steps below succeeds and
  // every PropertyNamed lookup finds its property.
  if (!StepFits(file, step)) return false;
  TEditHistory* history = &file.History;
  // All list changes and field sets below are made while the group exists, each under the step's
  // text.
  TEditGroup group(history, step.Text);
  for (const TJournalListOp& op : step.ListOps) {
    TVelquinArrayList* list = ListFor(file, op.Owner, op.List);
    if (op.Insert) {
      const TVelquinClass& cls = list->ElementClass();
      // The new element comes from the class's factory and is filled in before insertion, so the
      // list only ever receives a complete element.
      TVelquinPersistent* element = cls.Factory();
      for (const auto& [name, value] : op.Values) {
        SetValue(nullptr, *element, *PropertyNamed(cls, name), value, {});
      }
      InsertWithUndo(history, *list, static_cast<int32_t>(op.Index), element, step.Text);
    } else {
      // Removal goes by the index recorded; StepFits has already checked it against the simulated
      // length of the list.
      RemoveWithUndo(history, *list, static_cast<int32_t>(op.Index), step.Text);
    }
  }
  for (const TJournalFieldOp& f : step.Fields) {
    TVelquinObject* o = ObjectFor(file, f.Object);
    if (!o) continue;  // checked above; a nil element of a list stays as it is
    SetValue(history, *o, *PropertyNamed(o->ClassType(), f.Property), f.Value, step.Text);
  }
  return true;
}

// Stops at the first step that cannot be decoded or does not fit, because later steps were
// recorded against the state the earlier ones left. Returns how many steps were applied, which the
// constructor uses to cut the journal.
size_t ReplayJournal(TGradeluxDatei& file, const TJournalContents& contents) {
  size_t applied = 0;
  for (const std::string& payload : contents.Steps) {
    const std::optional<TJournalStep> step = DecodeJournalStep(payload);
    if (!step || !ApplyJournalStep(file, *step)) break;
    ++applied;
  }
  if (applied > 0) {
    // Replayed steps are unsaved changes, so the file counts as modified.
    file.DataModified = true;
    // Undoing the replayed steps does not make the file match its saved state.
    file.History.NoteUnrecordedChange();
  }
  return applied;
}

// ---- The journal file ------------------------------------------------------------------------

std::string TChangeJournal::Folder() {
  // The state folder is XDG_STATE_HOME when it is set to an absolute path, otherwise
  // $HOME/.local/state.
  std::string state = qEnvironmentVariable("XDG_STATE_HOME").toStdString();
  if (state.empty() || state.front() != '/') {
    state = qEnvironmentVariable("HOME").toStdString() + "/.local/state";
  }
  return state + "/Quennel Software/Gradelux 6";
}

// The name is the first 32 hex digits of SHA-256 of the canonical path. The same data file reached
// through different spellings of its path, or through a symlink, therefore maps to the same
// journal.
std::string TChangeJournal::PathFor(const std::string& dataFilePath) {
  const std::string canonical = Canonical(dataFilePath);
  const QByteArray hash =
      QCryptographicHash::hash(QByteArrayView(canonical.data(), canonical.size()),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(32);
  return Folder() + "/" + hash.toStdString() + ".journal";
}

TJournalLeftOver TChangeJournal::Inspect(const TGradeluxDatei& file) {
  TJournalLeftOver left;
  // A file never saved has no path, so it can have no journal; the result stays empty.
  if (file.FilePath.empty()) return left;
  left.JournalPath = PathFor(file.FilePath);
  // O_NOFOLLOW refuses a symlink at the journal name, and O_NONBLOCK keeps the open from hanging
  // on a FIFO; fstat then refuses anything that is not a regular file.
  const int fd = ::open(left.JournalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // No journal can be there when the folder is missing or is no folder.
    if (errno == ENOENT || errno == ENOTDIR) return left;
    throw EVelquinFileHandleError(errno);
  }
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When fstat succeeded but the file is not regular, errno may be zero; the dedicated code then
    // names the reason.
    const int code = errno ? errno : VelquinNotARegularFile;
    ::close(fd);
    throw EVelquinFileHandleError(code);
  }
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(st.st_size, MaxJournalSize)));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // Reading stops at end of file or on an error. The bytes read so far are kept, and ReadJournal
    // treats a shortened tail as torn.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  left.Contents = ReadJournal(bytes, TVelquinFileCipher());
  const TJournalContents& c = left.Contents;
  using F = TJournalLeftOver::TFinding;
  if (!c.HasIdentity) {
    // Cut off in its very first write: nothing was ever recorded.
    left.Finding = c.Damaged ? F::Unreadable : F::Empty;
  } else if (c.Steps.empty()) {
    left.Finding = c.Damaged ? F::Unreadable : F::Empty;
  } else if (!file.FileStream ||
             FingerprintOfFile(file.FileStream->Handle().Handle()) != c.Fingerprint ||
             c.DataFilePath != Canonical(file.FilePath)) {
    left.Finding = F::Mismatch;
  } else {
    left.Finding = F::Matching;
  }
  return left;
}

std::string TChangeJournal::SetAside(const std::string& journalPath) {
  for (int attempt = 0;; ++attempt) {
    const std::string aside = AsideName(journalPath, attempt);
    // RENAME_NOREPLACE never overwrites an earlier aside file. When the name for this second is
    // taken, a counter is appended, up to about a hundred attempts.
    if (::renameat2(AT_FDCWD, journalPath.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) ==
        0) {
      SyncFolder(Folder());
      return aside;
    }
    if (errno != EEXIST || attempt > 100) throw EVelquinFileSystemError(errno);
  }
}

void TChangeJournal::Remove(const std::string& journalPath) {
  // A journal that is already gone counts as removed.
  if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT) {
    throw EVelquinFileSystemError(errno);
  }
}

// Held as a function pointer so the worker's sync can be replaced; Flush and CloseFile call
// fdatasync directly.
int (*TChangeJournal::DataSync)(int fd) = ::fdatasync;

TChangeJournal::TChangeJournal(TGradeluxDatei& file, TUnprotectedHandler onUnprotected,
                               const TJournalLeftOver* continueFrom, size_t replayed)
    : File_(&file),
      OnUnprotected_(std::move(onUnprotected)),
      Owner_(std::this_thread::get_id()),
      Context_(std::make_unique<QObject>()) {
  // Everything that can raise comes before the worker starts and before the
  // history knows this recorder: a raise leaves neither behind.
  if (continueFrom && continueFrom->Finding == TJournalLeftOver::TFinding::Matching &&
      replayed > 0 && !continueFrom->Contents.Steps.empty()) {
    const TJournalContents& c = continueFrom->Contents;
    DataPath_ = c.DataFilePath;
    Path_ = continueFrom->JournalPath;
    Fingerprint_ = c.Fingerprint;
    Salt_ = c.Salt;
    Keys_ = DeriveJournalKeys(TVelquinFileCipher(), Salt_);
    replayed = std::min(replayed, c.Steps.size());
    // Record 0 is the identity and the replayed steps are 1 through replayed, so the next step
    // gets replayed + 1.
    NextRecord_ = 1 + replayed;
    // With 5 steps of which 3 were replayed, the file is cut at StepEnds[2], and the next step is
    // sealed as record 4.
    const uint64_t end = c.StepEnds[replayed - 1];
    try {
      if (c.Damaged || replayed < c.Steps.size()) {
        // The unreadable rest is kept for whoever wants to look at it.
        QFile::copy(QString::fromStdString(Path_), QString::fromStdString(AsideName(Path_, 0)));
      }
      const int fd = ::open(Path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) throw EVelquinFileHandleError(errno);
      if (::ftruncate(fd, off_t(end)) != 0 || ::lseek(fd, off_t(end), SEEK_SET) < 0) {
        const int code = errno;
        ::close(fd);
        throw EVelquinFileHandleError(code);
      }
      Fd_ = fd;
      Size_ = end;
    } catch (const std::exception& e) {
      Disabled_ = true;
      DisabledReason_ = VelquinFileErrorReason(e, TVelquinFileAccess::Write);
    }
  } else {
    Start();
  }
  // The worker starts before the history knows this recorder, so no step can be appended without a
  // thread to sync it.
  StartWorker();
  File_->History.SetRecorder(this);
}

void TChangeJournal::StartWorker() {
  try {
    // Creating the thread can raise. The descriptor is then closed but the file is kept, and the
    // exception goes on to the caller.
    Worker_ = std::thread([this] { WorkerLoop(); });
  } catch (...) {
    // The journal kept so far stays for the next start.
    if (Fd_ >= 0) ::close(Fd_);
    throw;
  }
}

TChangeJournal::~TChangeJournal() {
  // The recorder is detached first so that no step arrives while the journal closes.
  if (File_ && File_->History.Recorder() == this) File_->History.SetRecorder(nullptr);
  Ended();
  {
    std::lock_guard lock(WakeMutex_);
    Stop_ = true;
  }
  Wake_.notify_all();
  // The worker still syncs any pending generation before it sees Stop_ and returns, so join waits
  // for that last sync.
  Worker_.join();
}

void TChangeJournal::Start() {
  // Resets the state for a new journal. The file itself is only created by EnsureOpen when the
  // first step is appended.
  NextRecord_ = 0;
  Size_ = 0;
  Disabled_ = false;
  DisabledReason_.clear();
  Failed_ = false;
  if (File_->FilePath.empty()) {
    // A file never saved has nothing a journal could name.
    Disabled_ = true;
    return;
  }
  if (File_->FileReadOnly) {
    Disabled_ = true;
    DisabledReason_ = "Die Datei ist nur zum Lesen geöffnet.";
    return;
  }
  DataPath_ = Canonical(File_->FilePath);
  Path_ = PathFor(File_->FilePath);
  try {
    if (!File_->FileStream) throw EVelquinFileHandleError(EBADF);
    // The fingerprint is taken from the data file as it is now on disk, and each journal gets a
    // new random salt and thus keys of its own.
    Fingerprint_ = FingerprintOfFile(File_->FileStream->Handle().Handle());
    if (RAND_bytes(Salt_.data(), int(Salt_.size())) != 1) CryptoFailure();
    Keys_ = DeriveJournalKeys(TVelquinFileCipher(), Salt_);
  } catch (const std::exception& e) {
    Disabled_ = true;
    DisabledReason_ = VelquinFileErrorReason(e, TVelquinFileAccess::Read);
    // Falls back to the exception's own text when no file error reason applies.
    if (DisabledReason_.empty()) DisabledReason_ = e.what();
  }
}

bool TChangeJournal::EnsureOpen() {
  if (Fd_ >= 0) return true;
  const std::string folder = Folder();
  std::string reason;
  try {
    // The folder is created if needed and then restricted to its owner.
    if (!QDir().mkpath(QString::fromStdString(folder))) throw EVelquinFileSystemError(EACCES);
    ::chmod(folder.c_str(), 0700);
    // A journal left at this name belongs to bytes no longer there.
    if (::access(Path_.c_str(), F_OK) == 0) SetAside(Path_);
    const int fd =
        ::open(Path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw EVelquinFileHandleError(errno);
    // Fd_ and FolderToSync_ are set under SyncMutex_, because the worker reads both while syncing.
    std::lock_guard lock(SyncMutex_);
    Fd_ = fd;
    // The worker also syncs the folder after the first write, so that the new directory entry
    // survives a crash.
    FolderToSync_ = folder;
    Size_ = 0;
    NextRecord_ = 0;
    return true;
  } catch (const std::exception& e) {
    reason = VelquinFileErrorReason(e, TVelquinFileAccess::Write);
    if (reason.empty()) reason = e.what();
  }
  // Creation failed: the journal is disabled and the failure reported once through Fail.
  Disabled_ = true;
  Fail("Das Änderungsprotokoll im Ordner \"" + folder + "\" kann nicht angelegt werden. " + reason);
  return false;
}

bool TChangeJournal::Append(const std::string& plaintext) {
  std::string bytes;
  // A fresh journal needs the header and identity record before the first step. The identity is
  // sealed as record NextRecord_ (0) and the step as 1; NextRecord_ then becomes 2, and the next
  // append seals record 2.
  const bool fresh = Fd_ < 0 || Size_ == 0;
  if (!EnsureOpen()) return false;
  if (fresh) {
    // Header, identity and the first step in one write.
    bytes.append(Magic, sizeof(Magic));
    bytes.append(reinterpret_cast<const char*>(Salt_.data()), Salt_.size());
    TWriter id;
    id.U8(IdentityRecord);
    id.I64(NowMs());
    id.Str(DataPath_);
    id.U64(Fingerprint_.Size);
    id.Out.append(reinterpret_cast<const char*>(Fingerprint_.Hash.data()),
                  Fingerprint_.Hash.size());
    bytes += SealRecord(Keys_, Salt_, NextRecord_, id.Out);
  }
  bytes += SealRecord(Keys_, Salt_, NextRecord_ + (fresh ? 1 : 0), plaintext);
  int error = 0;
  if (!WriteAll(Fd_, bytes, error)) {
    // A record cut short would hide every later one: cut it off and stop.
    if (::ftruncate(Fd_, off_t(Size_)) == 0) ::lseek(Fd_, off_t(Size_), SEEK_SET);
    Disabled_ = true;
    Fail("Das Änderungsprotokoll \"" + Path_ + "\" kann nicht geschrieben werden. " +
         ErrnoReason(error));
    return false;
  }
  // Size_ only grows after a complete write; it is the offset a failed write is cut back to.
  Size_ += bytes.size();
  NextRecord_ += fresh ? 2 : 1;
  {
    std::lock_guard lock(WakeMutex_);
    // Each append raises the generation under WakeMutex_; the worker syncs up to the newest
    // generation it has seen.
    ++WrittenGeneration_;
  }
  Wake_.notify_one();
  return true;
}

void TChangeJournal::Fail(const std::string& reason) {
  // Failed_ is set on every failure, but the handler is told at most once per journal, whichever
  // thread fails first.
  Failed_ = true;
  if (Told_.exchange(true) || !OnUnprotected_) return;
  // On the owner's thread the handler is called at once.
  if (std::this_thread::get_id() == Owner_) {
    OnUnprotected_(reason);
    return;
  }
  // From the worker: the owner's thread learns of it when its event loop
  // comes round, unless the journal is gone by then (the queued call goes
  // with Context_).
  QMetaObject::invokeMethod(
      Context_.get(), [this, reason] { OnUnprotected_(reason); }, Qt::QueuedConnection);
}

void TChangeJournal::StepTaken(const TEditCommand& step, TEditHistoryEvent event) {
  if (!File_) return;
  // Any step taken means that a journal with unsaved changes is kept when the file is closed.
  DiscardOnEnd_ = false;
  if (Disabled_) {
    // An empty reason belongs to a file never saved, which has no journal to lose; that case stays
    // silent and only marks the journal failed.
    if (!DisabledReason_.empty()) Fail(DisabledReason_);
    Failed_ = true;
    return;
  }
  std::string record;
  try {
    // Encoding may raise EJournalUnrecordable; the step is then not written and the journal stops
    // taking further steps.
    record = EncodeJournalStep(*File_, step, event, NowMs());
  } catch (const std::exception& e) {
    Disabled_ = true;
    Fail(std::string("Die Änderung \"") + step.Text() + "\" kann nicht aufgezeichnet werden. " +
         e.what());
    return;
  }
  // Append reports its own failures through Fail.
  Append(record);
}

void TChangeJournal::Saved() {
  if (!File_) return;
  // The saved data file now holds every change, so the journal is deleted and a new one prepared
  // against the new bytes.
  CloseFile(true);
  Start();
}

void TChangeJournal::Ended() {
  if (!File_) return;
  // The journal is kept only when the file still has unsaved changes and the discard flag is not
  // set; File_ is then cleared so every later call does nothing.
  const bool keep = File_->DataModified && !DiscardOnEnd_;
  CloseFile(!keep);
  File_ = nullptr;
}

void TChangeJournal::Flush() {
  // Syncs on the caller's thread, under the same mutex the worker uses.
  std::lock_guard lock(SyncMutex_);
  if (Fd_ >= 0) ::fdatasync(Fd_);
}

void TChangeJournal::CloseFile(bool remove) {
  {
    std::lock_guard lock(SyncMutex_);
    if (Fd_ >= 0) {
      // A journal that is kept is synced before closing; one about to be deleted needs no sync.
      if (!remove) ::fdatasync(Fd_);
      ::close(Fd_);
      Fd_ = -1;
    }
  }
  // The file is deleted after the descriptor is closed and outside the lock.
  if (remove && !Path_.empty()) ::unlink(Path_.c_str());
  Size_ = 0;
}

void TChangeJournal::WorkerLoop() {
  std::unique_lock lock(WakeMutex_);
  for (;;) {
    Wake_.wait(lock, [this] { return Stop_ || WrittenGeneration_ > SyncedGeneration_; });
    if (WrittenGeneration_ == SyncedGeneration_) return;  // stopping, nothing pending
    // The target is taken before unlocking. Appends made during the sync raise the generation
    // further and cause another round.
    const uint64_t target = WrittenGeneration_;
    lock.unlock();
    int error = 0;
    {
      // Only SyncMutex_ is held while syncing, so WakeMutex_ stays free for Append to raise the
      // generation.
      std::lock_guard sync(SyncMutex_);
      if (Fd_ >= 0 && DataSync(Fd_) != 0) error = errno;
      if (!FolderToSync_.empty()) {
        SyncFolder(FolderToSync_);
        FolderToSync_.clear();
      }
    }
    // A sync error from the worker reaches Fail, which queues the report to the owner's thread.
    if (error != 0) {
      Fail("Das Änderungsprotokoll kann nicht auf den Datenträger geschrieben werden. " +
           ErrnoReason(error));
    }
    lock.lock();
    SyncedGeneration_ = target;
    // Changes typed meanwhile wait for the next flush: a few per second at
    // most, each within a second of its change.
    if (!Stop_) Wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return Stop_; });
  }
}
