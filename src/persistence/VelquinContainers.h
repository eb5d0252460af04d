#pragma once

// Containers of plain values: growable arrays of texts and of 32-bit
// integers, a matrix of signed 8-bit values, and a stack and a queue of
// objects. Besides their stream bodies the arrays and the matrix have a text
// form, one CSV record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/VelquinClasses.h"
#include "persistence/VelquinLists.h"

// The array of texts and the array of integers differ only in the element
// type, the error class and how an element is streamed and written as text.
template <class T, class E>
class TVelquinValueArray : public TVelquinPersistent {
 public:
  static constexpr int32_t MaxCapacity = 0x7FFFFFF;

  TVelquinValueArray() = default;
  explicit TVelquinValueArray(int32_t capacity) { SetCapacity(capacity); }

  int32_t Count() const { return Count_; }
  int32_t Capacity() const { return static_cast<int32_t>(Items_.size()); }

  void Add(T value) { Insert(Count_, std::move(value)); }
  // Index errors raise: a wrong index would otherwise write outside the
  // array.
  void Insert(int32_t index, T value);
  void Clear();
  const T& GetItem(int32_t index) const;
  void SetItem(int32_t index, T value);
  void Grow();
  // Below the count or above MaxCapacity raises "Kapazität der Liste ist
  // erschöpft (%d)".
  void SetCapacity(int32_t value);

 protected:
  // After a stream gave count elements, the capacity it asked for, as far as
  // the elements actually read justify it.
  void SetStreamCapacity(int32_t requested);

 private:
  void CheckIndex(int32_t index) const;
  std::vector<T> Items_;  // size() is the capacity
  int32_t Count_ = 0;
};

class TVelquinStringArray : public TVelquinValueArray<std::string, EVelquinStringArrayError> {
  VELQUIN_CLASS(TVelquinStringArray)
 public:
  using TVelquinValueArray::TVelquinValueArray;

  // Capacity, count, then the texts.
  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  // One CSV record of the texts; empty for an empty array.
  std::string AsText() const;
  // The empty text empties the array; otherwise the fields of the first
  // record replace the elements. Without a record the array stays.
  void FromText(std::string_view text);
};

class TVelquinIntegerArray : public TVelquinValueArray<int32_t, EVelquinIntegerArrayError> {
  VELQUIN_CLASS(TVelquinIntegerArray)
 public:
  using TVelquinValueArray::TVelquinValueArray;

  // Capacity, count, then the integers.
  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  // One CSV record of the integers in decimal; empty for an empty array.
  std::string AsText() const;
  // As for the text array; a field that is no integer raises
  // EVelquinException and leaves the array unchanged.
  void FromText(std::string_view text);
};

// Rows × columns signed 8-bit cells, row by row; new cells are 0.
class TVelquinShortIntMatrix : public TVelquinPersistent {
  VELQUIN_CLASS(TVelquinShortIntMatrix)
 public:
  TVelquinShortIntMatrix() = default;
  TVelquinShortIntMatrix(int32_t rows, int32_t columns) { SetSize(rows, columns); }

  // Keeps the cells inside the new bounds; negative sizes raise
  // EVelquinCollectionError.
  void SetSize(int32_t rows, int32_t columns);
  int32_t RowCount() const { return Rows_; }
  // 0 when there are no rows.
  int32_t ColumnCount() const { return Columns_; }
  bool IsEmpty() const { return Rows_ == 0 || Columns_ == 0; }
  // Indices outside the matrix raise EVelquinCollectionError.
  int8_t GetCell(int32_t row, int32_t column) const;
  void SetCell(int32_t row, int32_t column, int8_t value);

  // Rows, columns, then unless empty one byte per cell.
  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  // One CSV record: rows, columns, then every cell; empty when empty.
  std::string AsText() const;
  // The empty text gives 0 × 0. Otherwise the first record: rows, columns and
  // the cells, each an integer of which the low 8 bits are kept. A record
  // with fewer cells than its sizes ask for raises EVelquinCollectionError
  // and leaves the matrix unchanged.
  void FromText(std::string_view text);

 private:
  size_t Offset(int32_t row, int32_t column) const;
  std::vector<int8_t> Cells_;
  int32_t Rows_ = 0;
  int32_t Columns_ = 0;
};

// Owns one linked list, which is what users work on; its body is the list's
// body written in place.
class TVelquinListHolder : public TVelquinPersistent {
  VELQUIN_CLASS(TVelquinListHolder)
 public:
  TVelquinListHolder() : List_(new TVelquinLinkedList) {}

  TVelquinLinkedList& List() { return *List_; }

  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

 private:
  TVelquinOwned<TVelquinLinkedList> List_;
};

class TVelquinStack : public TVelquinListHolder {
  VELQUIN_CLASS(TVelquinStack)
};

class TVelquinQueue : public TVelquinListHolder {
  VELQUIN_CLASS(TVelquinQueue)
};

// Registers the five container classes.
void VelquinContainersInitialization();
