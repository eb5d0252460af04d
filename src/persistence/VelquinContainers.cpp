/*
 * Provides persistent value containers: growable arrays of strings and of 32-bit integers built on
 * the TVelquinValueArray template, a row-major matrix of 8-bit cells, and stack and queue classes
 * that keep a linked list. Each container streams through WriteTo/ReadFrom, and those two must
 * match field for field. The arrays and the matrix can also be turned into one CSV record and back
 * through AsText/FromText. The readers size their storage by the data that actually arrives, not
 * by the counts or sizes the stream states. VelquinContainersInitialization registers the concrete
 * classes, and each StaticClass builds its descriptor the first time it is called.
 */
#include "persistence/VelquinContainers.h"

#include <algorithm>
#include <utility>

#include "persistence/VelquinCSV.h"
#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinTypes.h"

namespace {

// Message texts for the container exceptions, filled in through VelquinFormat.
constexpr std::string_view CapacityError = "Kapazität der Liste ist erschöpft (%d)";
constexpr std::string_view MatrixSizeError = "Ungültige Größe der Matrix (%d × %d)";
constexpr std::string_view MatrixIndexError = "Matrixindex außerhalb der Grenzen (%d, %d)";
constexpr std::string_view MatrixTextError =
    "Der Text der Matrix hat %d Zellen, seine Größe verlangt %d.";

std::string CsvRecord(const std::vector<std::string>& fields) {
  TVelquinMemoryStream memory;
  {
    // The writer lives in its own block, so it is flushed and destroyed before the memory is read.
    TVelquinCSVWriter writer(memory);
    writer.WriteRecord(fields);
    writer.Flush();
  }
  return std::string(memory.Data().begin(), memory.Data().end());
}

// The fields of the first record; false when the text holds none.
bool FirstCsvRecord(std::string_view text, std::vector<std::string>& fields) {
  // The text is copied into a memory stream for the CSV reader; only the first record is read and
  // any later ones are ignored.
  TVelquinMemoryStream memory(std::vector<uint8_t>(text.begin(), text.end()));
  TVelquinCSVReader reader(memory);
  return reader.ReadRecord(fields);
}

int32_t ParseInteger(const std::string& text) {
  TVelquinLongInt value;
  // The conversion goes through TVelquinLongInt, so its text rules and errors apply.
  value.FromText(text);
  return value.Value();
}

}  // namespace

// ---- Arrays -----------------------------------------------------------------

template <class T, class E>
void TVelquinValueArray<T, E>::Insert(int32_t index, T value) {
  // An index equal to Count_ is allowed and appends the value.
  if (index < 0 || index > Count_) {
    throw E(VelquinFormat(VelquinMessages::ListIndexError, {std::to_string(index)}));
  }
  // The array grows before the shift, so the slot at Count_ exists for the last item to move into.
  if (Count_ == Capacity()) Grow();
  // Example: with a count of 3 and index 1, items 1 and 2 move to slots 2 and 3, which frees slot
  // 1.
  std::move_backward(Items_.begin() + index, Items_.begin() + Count_, Items_.begin() + Count_ + 1);
  Items_[static_cast<size_t>(index)] = std::move(value);
  ++Count_;
}

template <class T, class E>
void TVelquinValueArray<T, E>::Clear() {
  Count_ = 0;
  // A capacity of zero also releases the storage.
  SetCapacity(0);
}

template <class T, class E>
const T& TVelquinValueArray<T, E>::GetItem(int32_t index) const {
  CheckIndex(index);
  return Items_[static_cast<size_t>(index)];
}

template <class T, class E>
void TVelquinValueArray<T, E>::SetItem(int32_t index, T value) {
  CheckIndex(index);
  Items_[static_cast<size_t>(index)] = std::move(value);
}

template <class T, class E>
void TVelquinValueArray<T, E>::Grow() {
  const int32_t capacity = Capacity();
  // Example: a capacity of 0 grows to 4, 8 to 12, 12 to 28, 64 to 80 and 100 to 125.
  int32_t delta = 4;
  if (capacity > 64) {
    delta = capacity / 4;
  } else if (capacity > 8) {
    delta = 16;
  }
  SetCapacity(capacity + delta);
}

template <class T, class E>
void TVelquinValueArray<T, E>::SetCapacity(int32_t value) {
  // The capacity can never drop below the items held or rise above MaxCapacity.
  if (value < Count_ || value > MaxCapacity) {
    throw E(VelquinFormat(CapacityError, {std::to_string(value)}));
  }
  const auto size = static_cast<size_t>(value);
  if (size > Items_.size()) {
    Items_.reserve(size);  // exactly the places asked for, not more
    // resize fills the new places with default values, so every place below the capacity is a real
    // element that Insert can move items into.
    Items_.resize(size);
  } else {
    Items_.resize(size);
    // Shrinking hands memory back only as far as shrink_to_fit does.
    Items_.shrink_to_fit();
  }
}

template <class T, class E>
void TVelquinValueArray<T, E>::SetStreamCapacity(int32_t requested) {
  // The elements were added one by one, so the array holds what the stream
  // really had; a capacity far beyond that is not allocated for.
  const int32_t limit = static_cast<int32_t>(
      std::min<int64_t>(MaxCapacity, int64_t{Count_} + std::max(16, Count_ / 4)));
  // Example: with 10 items read the limit is 10 + 16 = 26, so a stored capacity of 1000000 becomes
  // 26 and one of 5 becomes 10; with 400 items the limit is 500.
  SetCapacity(std::clamp(requested, Count_, limit));
}

template <class T, class E>
void TVelquinValueArray<T, E>::CheckIndex(int32_t index) const {
  // Unlike Insert, this needs an index that names an existing item.
  if (index < 0 || index >= Count_) {
    throw E(VelquinFormat(VelquinMessages::ListIndexError, {std::to_string(index)}));
  }
}

// Explicit instantiation compiles the template's members here for the two element types the arrays
// use.
template class TVelquinValueArray<std::string, EVelquinStringArrayError>;
template class TVelquinValueArray<int32_t, EVelquinIntegerArrayError>;

const TVelquinClass& TVelquinStringArray::StaticClass() {
  // Built once, on the first call, as a function-local static, with TVelquinPersistent as its
  // parent.
  static const TVelquinClass cls = TVelquinClassBuilder<TVelquinStringArray>(
                                       "TVelquinStringArray", &TVelquinPersistent::StaticClass())
                                       .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinStringArray)

void TVelquinStringArray::WriteTo(TVelquinObjectWriter& writer) {
  // The written order is capacity, then count, then each item; ReadFrom reads in the same order.
  writer.WriteInteger(Capacity());
  writer.WriteInteger(Count());
  for (int32_t i = 0; i < Count(); ++i) writer.WriteString(GetItem(i));
}

void TVelquinStringArray::ReadFrom(TVelquinObjectReader& reader) {
  const int32_t capacity = reader.ReadInteger();
  const int32_t count = reader.ReadInteger();
  // The old items are dropped before reading, so a failure part way leaves only the items read so
  // far.
  Clear();
  // One by one: a count larger than the data runs out of bytes, not memory.
  for (int32_t i = 0; i < count; ++i) Add(reader.ReadString());
  // The stored capacity is applied last, once the real count is known.
  SetStreamCapacity(capacity);
}

std::string TVelquinStringArray::AsText() const {
  // An empty array gives empty text, which FromText turns back into an empty array.
  if (Count() <= 0) return {};
  std::vector<std::string> fields;
  fields.reserve(static_cast<size_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) fields.push_back(GetItem(i));
  return CsvRecord(fields);
}

void TVelquinStringArray::FromText(std::string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  std::vector<std::string> fields;
  // Text that holds no record leaves the array unchanged.
  if (!FirstCsvRecord(text, fields)) return;
  Clear();
  for (std::string& field : fields) Add(std::move(field));
}

const TVelquinClass& TVelquinIntegerArray::StaticClass() {
  static const TVelquinClass cls = TVelquinClassBuilder<TVelquinIntegerArray>(
                                       "TVelquinIntegerArray", &TVelquinPersistent::StaticClass())
                                       .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinIntegerArray)

void TVelquinIntegerArray::WriteTo(TVelquinObjectWriter& writer) {
  writer.WriteInteger(Capacity());
  writer.WriteInteger(Count());
  for (int32_t i = 0; i < Count(); ++i) writer.WriteInteger(GetItem(i));
}

void TVelquinIntegerArray::ReadFrom(TVelquinObjectReader& reader) {
  const int32_t capacity = reader.ReadInteger();
  const int32_t count = reader.ReadInteger();
  Clear();
  // As with the string array, items are added one at a time as they are read.
  for (int32_t i = 0; i < count; ++i) Add(reader.ReadInteger());
  SetStreamCapacity(capacity);
}

std::string TVelquinIntegerArray::AsText() const {
  if (Count() <= 0) return {};
  std::vector<std::string> fields;
  fields.reserve(static_cast<size_t>(Count()));
  // Each integer becomes one decimal field.
  for (int32_t i = 0; i < Count(); ++i) fields.push_back(std::to_string(GetItem(i)));
  return CsvRecord(fields);
}

void TVelquinIntegerArray::FromText(std::string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  std::vector<std::string> fields;
  if (!FirstCsvRecord(text, fields)) return;
  // All fields converted before anything is replaced, so that a bad field
  // does not leave the array half filled.
  std::vector<int32_t> values;
  values.reserve(fields.size());
  for (const std::string& field : fields) values.push_back(ParseInteger(field));
  Clear();
  for (int32_t value : values) Add(value);
}

// ---- TVelquinShortIntMatrix -------------------------------------------------

const TVelquinClass& TVelquinShortIntMatrix::StaticClass() {
  static const TVelquinClass cls = TVelquinClassBuilder<TVelquinShortIntMatrix>(
                                       "TVelquinShortIntMatrix", &TVelquinPersistent::StaticClass())
                                       .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinShortIntMatrix)

void TVelquinShortIntMatrix::SetSize(int32_t rows, int32_t columns) {
  // Negative sizes raise before anything changes.
  if (rows < 0 || columns < 0) {
    throw EVelquinCollectionError(
        VelquinFormat(MatrixSizeError, {std::to_string(rows), std::to_string(columns)}));
  }
  // Without rows there is nothing to hold a column count.
  if (rows == 0) columns = 0;
  // The product is formed in size_t, and every new cell starts at zero.
  std::vector<int8_t> cells(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
  const int32_t keepRows = std::min(rows, Rows_);
  const int32_t keepColumns = std::min(columns, Columns_);
  // Example: resizing 2×3 to 3×2 keeps the top-left 2×2 cells and zeros the rest. Offset still
  // uses the old Columns_ here, which is why Columns_ is changed only after the copy.
  for (int32_t r = 0; r < keepRows; ++r) {
    const auto from = Cells_.begin() + static_cast<ptrdiff_t>(Offset(r, 0));
    std::copy(from, from + keepColumns,
              cells.begin() + static_cast<ptrdiff_t>(r) * static_cast<ptrdiff_t>(columns));
  }
  Cells_.swap(cells);
  Rows_ = rows;
  Columns_ = columns;
}

// Row-major: the row times the current column count, plus the column.
size_t TVelquinShortIntMatrix::Offset(int32_t row, int32_t column) const {
  return static_cast<size_t>(row) * static_cast<size_t>(Columns_) + static_cast<size_t>(column);
}

int8_t TVelquinShortIntMatrix::GetCell(int32_t row, int32_t column) const {
  // Both indices are checked against the current size.
  if (row < 0 || row >= Rows_ || column < 0 || column >= Columns_) {
    throw EVelquinCollectionError(
        VelquinFormat(MatrixIndexError, {std::to_string(row), std::to_string(column)}));
  }
  return Cells_[Offset(row, column)];
}

void TVelquinShortIntMatrix::SetCell(int32_t row, int32_t column, int8_t value) {
  if (row < 0 || row >= Rows_ || column < 0 || column >= Columns_) {
    throw EVelquinCollectionError(
        VelquinFormat(MatrixIndexError, {std::to_string(row), std::to_string(column)}));
  }
  Cells_[Offset(row, column)] = value;
}

void TVelquinShortIntMatrix::WriteTo(TVelquinObjectWriter& writer) {
  writer.WriteInteger(Rows_);
  writer.WriteInteger(Columns_);
  if (IsEmpty()) return;
  // The cells go out as raw bytes in row-major order, after the two sizes.
  writer.WriteBytes(Cells_.data(), static_cast<int32_t>(Cells_.size()));
}

void TVelquinShortIntMatrix::ReadFrom(TVelquinObjectReader& reader) {
  const int32_t rows = reader.ReadInteger();
  const int32_t columns = reader.ReadInteger();
  if (rows < 0 || columns < 0) {
    throw EVelquinCollectionError(
        VelquinFormat(MatrixSizeError, {std::to_string(rows), std::to_string(columns)}));
  }
  // The cells are read in pieces before the matrix is sized, so that sizes
  // larger than the data run out of bytes instead of memory.
  int64_t left = rows == 0 ? 0 : int64_t{rows} * columns;
  std::vector<int8_t> cells;
  while (left > 0) {
    // Pieces of at most 65536 bytes, so storage grows only as bytes arrive; a 300×300 matrix, for
    // example, is read as 65536 and then 24464 bytes.
    const auto piece = static_cast<int32_t>(std::min<int64_t>(left, 65536));
    const size_t at = cells.size();
    cells.resize(at + static_cast<size_t>(piece));
    reader.ReadBytes(cells.data() + at, piece);
    left -= piece;
  }
  Cells_.clear();
  // With the sizes zeroed first, SetSize keeps no old cells and only allocates zeros of the new
  // size, which the cells just read then replace.
  Rows_ = 0;
  Columns_ = 0;
  SetSize(rows, columns);
  // cells holds exactly rows × columns bytes, the size SetSize allocated, so the swap keeps the
  // size rule; when rows is 0 both are empty.
  if (!cells.empty()) Cells_.swap(cells);
}

std::string TVelquinShortIntMatrix::AsText() const {
  if (IsEmpty()) return {};
  std::vector<std::string> fields;
  fields.reserve(Cells_.size() + 2);
  // The text form is rows, then columns, then the cells in row-major order.
  fields.push_back(std::to_string(Rows_));
  fields.push_back(std::to_string(Columns_));
  for (int8_t cell : Cells_) fields.push_back(std::to_string(cell));
  return CsvRecord(fields);
}

void TVelquinShortIntMatrix::FromText(std::string_view text) {
  if (text.empty()) {
    SetSize(0, 0);
    return;
  }
  std::vector<std::string> fields;
  if (!FirstCsvRecord(text, fields)) return;
  // A missing size field counts as 0.
  const int32_t rows = fields.size() > 0 ? ParseInteger(fields[0]) : 0;
  const int32_t columns = fields.size() > 1 ? ParseInteger(fields[1]) : 0;
  if (rows < 0 || columns < 0) {
    throw EVelquinCollectionError(
        VelquinFormat(MatrixSizeError, {std::to_string(rows), std::to_string(columns)}));
  }
  // The sizes are checked against the cells present before anything is
  // allocated for them.
  const int64_t wanted = rows == 0 ? 0 : int64_t{rows} * columns;
  // Example: "2,3,1,2,3,4,5,6" has 8 fields and so 6 cells, which matches 2 × 3; fields beyond the
  // wanted count are ignored.
  const auto present = static_cast<int64_t>(fields.size()) - 2;
  if (present < wanted) {
    throw EVelquinCollectionError(VelquinFormat(
        MatrixTextError, {std::to_string(std::max<int64_t>(present, 0)), std::to_string(wanted)}));
  }
  std::vector<int8_t> cells(static_cast<size_t>(wanted));
  // Example: a field of 200 gives the cell -56, and 300 gives 44.
  for (size_t i = 0; i < cells.size(); ++i) {
    // The low 8 bits, as the cell type holds them.
    cells[i] = static_cast<int8_t>(static_cast<uint8_t>(ParseInteger(fields[i + 2]) & 0xFF));
  }
  Cells_.clear();
  Rows_ = 0;
  Columns_ = 0;
  // As in ReadFrom, the sizes are cleared so SetSize keeps nothing, and the parsed cells then
  // replace its zeros.
  SetSize(rows, columns);
  if (!cells.empty()) Cells_.swap(cells);
}

// ---- Stack and queue --------------------------------------------------------

const TVelquinClass& TVelquinListHolder::StaticClass() {
  static const TVelquinClass cls = TVelquinClassBuilder<TVelquinListHolder>(
                                       "TVelquinListHolder", &TVelquinPersistent::StaticClass())
                                       .Abstract()
                                       .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinListHolder)

void TVelquinListHolder::WriteTo(TVelquinObjectWriter& writer) {
  // The holder's stream consists of the body of its List_ and nothing else.
  writer.WriteObjectBody(List_.get());
}

void TVelquinListHolder::ReadFrom(TVelquinObjectReader& reader) {
  // The body is read into the existing List_ object, which must be a TVelquinLinkedList.
  reader.ReadObjectBody(List_.get(), TVelquinLinkedList::StaticClass());
}

const TVelquinClass& TVelquinStack::StaticClass() {
  // The stack and the queue add nothing here beyond their names; both stream through the holder.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinStack>("TVelquinStack", &TVelquinListHolder::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinStack)

const TVelquinClass& TVelquinQueue::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinQueue>("TVelquinQueue", &TVelquinListHolder::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinQueue)

// ---- Unit start-up -----------------------------------------------------------

void VelquinContainersInitialization() {
  TVelquinClassRegistry& r = VelquinClassRegistry();
  // The five concrete classes are registered; TVelquinListHolder, built as abstract, is not among
  // them.
  for (const TVelquinClass* cls :
       {&TVelquinStringArray::StaticClass(), &TVelquinIntegerArray::StaticClass(),
        &TVelquinShortIntMatrix::StaticClass(), &TVelquinStack::StaticClass(),
        &TVelquinQueue::StaticClass()}) {
    r.RegisterClass(*cls);
  }
}
