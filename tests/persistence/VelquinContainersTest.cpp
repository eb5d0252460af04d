/*
 * Exercises the value containers: the string and integer arrays, the 8-bit matrix, and the stack
 * and queue list holders. Small helpers build expected bytes in host order, with Int as four raw
 * bytes, Str as a 4-byte length then the text, and Cat to join pieces. Save and Load run
 * SaveToStream and LoadFromStream through a memory stream, so a test can compare exact bytes or do
 * a round trip. The two arrays share one typed suite. The matrix tests check both the stream and
 * the semicolon text form, and that failed loads leave the matrix unchanged.
 */
#include "persistence/VelquinContainers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinTypes.h"

namespace {

// Copies the value's four bytes as they lie in memory, i.e. in host byte order.
std::vector<uint8_t> Int(int32_t value) {
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}
// Length-prefixed text: a 4-byte count followed by the characters, with no terminator.
std::vector<uint8_t> Str(const std::string& text) {
  std::vector<uint8_t> out(4 + text.size());
  const auto length = static_cast<int32_t>(text.size());
  std::memcpy(out.data(), &length, 4);
  std::memcpy(out.data() + 4, text.data(), text.size());
  return out;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Returns everything SaveToStream wrote; Load takes its bytes by value and moves them into the
// stream it reads.
std::vector<uint8_t> Save(TVelquinPersistent& object) {
  TVelquinMemoryStream stream;
  object.SaveToStream(stream);
  return stream.Data();
}
void Load(TVelquinPersistent& object, std::vector<uint8_t> bytes) {
  TVelquinMemoryStream stream(std::move(bytes));
  object.LoadFromStream(stream);
}

// Copies the elements out so EXPECT_EQ can compare the whole array at once.
std::vector<std::string> Items(const TVelquinStringArray& array) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < array.Count(); ++i) out.push_back(array.GetItem(i));
  return out;
}
std::vector<int32_t> Items(const TVelquinIntegerArray& array) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < array.Count(); ++i) out.push_back(array.GetItem(i));
  return out;
}

// Returns the message of an E the action throws, or "<no error>" so a missing throw shows as a
// mismatch; other exception types propagate.
template <class E, class F>
std::string ErrorOf(F&& action) {
  try {
    action();
  } catch (const E& e) {
    return e.message();
  }
  return "<no error>";
}

// ---- arrays -------------------------------------------------------------------

template <class A>
class ValueArrayTest : public ::testing::Test {};
using ArrayTypes = ::testing::Types<TVelquinStringArray, TVelquinIntegerArray>;
TYPED_TEST_SUITE(ValueArrayTest, ArrayTypes);

// Element for index i in the array's own type, its decimal text or the number itself, so one test
// body serves both arrays.
template <class A>
auto Element(int32_t i) {
  if constexpr (std::is_same_v<A, TVelquinStringArray>) {
    return std::to_string(i);
  } else {
    return i;
  }
}
// Picks the exception class that each array type raises.
template <class A>
using ErrorOfArray = std::conditional_t<std::is_same_v<A, TVelquinStringArray>,
                                        EVelquinStringArrayError, EVelquinIntegerArrayError>;

TYPED_TEST(ValueArrayTest, GrowsLikeTheListsAndChecksCapacityAndIndices) {
  using Error = ErrorOfArray<TypeParam>;
  TypeParam array;
  // Records the capacity before each add that finds the array full, i.e. each size it grows from,
  // and then the final one.
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 100; ++i) {
    if (array.Count() == array.Capacity() && i > 0) capacities.push_back(array.Capacity());
    array.Add(Element<TypeParam>(i));
  }
  capacities.push_back(array.Capacity());
  // Capacity grows by 4 up to 12, then by 16 up to 76, then by a quarter: 76 + 19 = 95, 95 + 23 =
  // 118.
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));

  // Inserting at 0 and at Count are both legal; after 100 adds this makes 102 elements, the last
  // at index 101.
  array.Insert(0, Element<TypeParam>(-1));
  array.Insert(array.Count(), Element<TypeParam>(-2));
  EXPECT_EQ(array.GetItem(0), Element<TypeParam>(-1));
  EXPECT_EQ(array.GetItem(1), Element<TypeParam>(0));
  EXPECT_EQ(array.GetItem(101), Element<TypeParam>(-2));
  array.SetItem(1, Element<TypeParam>(7));
  EXPECT_EQ(array.GetItem(1), Element<TypeParam>(7));

  // Each message carries the offending value. Insert allows up to Count, so 102 + 1 = 103 fails,
  // while GetItem allows up to Count - 1, so 102 fails.
  const int32_t count = array.Count();
  EXPECT_EQ(ErrorOf<Error>([&] { array.Insert(count + 1, Element<TypeParam>(0)); }),
            "Listenindex überschreitet das Maximum (103)");
  EXPECT_EQ(ErrorOf<Error>([&] { array.GetItem(count); }),
            "Listenindex überschreitet das Maximum (102)");
  EXPECT_EQ(ErrorOf<Error>([&] { array.SetItem(-1, Element<TypeParam>(0)); }),
            "Listenindex überschreitet das Maximum (-1)");
  // A capacity below the 102 elements and one of 134217728 are both refused, and Count stays as it
  // was.
  EXPECT_EQ(ErrorOf<Error>([&] { array.SetCapacity(count - 1); }),
            "Kapazität der Liste ist erschöpft (101)");
  EXPECT_EQ(ErrorOf<Error>([&] { array.SetCapacity(0x8000000); }),
            "Kapazität der Liste ist erschöpft (134217728)");
  EXPECT_EQ(array.Count(), count);

  // Clear also releases the storage; the size constructor only reserves, so the new array's AsText
  // is empty.
  array.Clear();
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 0);
  TypeParam sized(10);
  EXPECT_EQ(sized.Capacity(), 10);
  EXPECT_EQ(sized.AsText(), "");
}

TYPED_TEST(ValueArrayTest, StreamReadsCountAndCapacityWithoutTrustingThem) {
  // With a reserved capacity of 6 and two elements, the round trip must keep capacity, count and
  // the saved bytes.
  TypeParam array(6);
  array.Add(Element<TypeParam>(1));
  array.Add(Element<TypeParam>(22));
  TypeParam copy;
  Load(copy, Save(array));
  EXPECT_EQ(copy.Capacity(), 6);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(ToHex(Save(copy)), ToHex(Save(array)));

  // A count beyond the data fails on the data, a capacity beyond what was
  // read is not allocated, and one below the count is raised to it.
  auto withHeader = [&](int32_t capacity, int32_t count) {
    // withHeader patches the saved header: capacity in the first four bytes, count in the next
    // four.
    auto bytes = Save(array);
    std::memcpy(bytes.data(), &capacity, 4);
    std::memcpy(bytes.data() + 4, &count, 4);
    return bytes;
  };
  // A count of 0x7FFFFFFF must fail once the two stored elements run out.
  EXPECT_THROW(Load(copy, withHeader(6, 0x7FFFFFFF)), EVelquinStreamReaderError);
  // A huge header capacity yields the small expected 18 rather than the header's value; the -5
  // below is raised to the count of 2, and a count of -3 loads no element.
  Load(copy, withHeader(0x7FFFFFF, 2));
  EXPECT_EQ(copy.Capacity(), 18);
  Load(copy, withHeader(-5, 2));
  EXPECT_EQ(copy.Capacity(), 2);
  Load(copy, withHeader(8, -3));
  EXPECT_EQ(copy.Count(), 0);
}

TEST(VelquinContainersTest, StringArrayBodyAndTextForm) {
  TVelquinStringArray array;
  array.Add("x");
  array.Add("y;z");
  array.Add("");
  // Capacity 4 after three adds, count 3, then each element length-prefixed, the empty one as a
  // bare zero length.
  EXPECT_EQ(ToHex(Save(array)), ToHex(Cat({Int(4), Int(3), Str("x"), Str("y;z"), Str("")})));

  // The trailing empty element is no field when read back.
  EXPECT_EQ(array.AsText(), "x;\"y;z\";");
  TVelquinStringArray back;
  back.FromText(array.AsText());
  EXPECT_EQ(Items(back), (std::vector<std::string>{"x", "y;z"}));

  back.FromText("# only a comment");  // no record: unchanged
  EXPECT_EQ(back.Count(), 2);
  // Empty text clears the array, unlike text with only a comment line.
  back.FromText("");
  EXPECT_EQ(back.Count(), 0);
}

TEST(VelquinContainersTest, IntegerArrayTextFormAndItsErrors) {
  TVelquinIntegerArray array;
  EXPECT_EQ(array.AsText(), "");
  for (int32_t v : {3, -17, 2147483647}) array.Add(v);
  // The int32 maximum prints in full, and fields are joined with semicolons.
  EXPECT_EQ(array.AsText(), "3;-17;2147483647");
  EXPECT_EQ(ToHex(Save(array)), ToHex(Cat({Int(4), Int(3), Int(3), Int(-17), Int(2147483647)})));

  TVelquinIntegerArray back;
  back.FromText("1;2\r\n3;4");  // the first record only
  EXPECT_EQ(Items(back), (std::vector<int32_t>{1, 2}));
  // A field that is not a number raises with the field quoted in the message, and the fields read
  // before it are not kept.
  EXPECT_EQ(ErrorOf<EVelquinException>([&] { back.FromText("5;x;6"); }),
            "\"x\" ist kein gültiger ganzzahliger Wert.");
  EXPECT_EQ(Items(back), (std::vector<int32_t>{1, 2}));  // a bad field changes nothing
  // Text after a closing quote is a CSV syntax error, raised by the CSV reader rather than by the
  // array.
  EXPECT_THROW(back.FromText("5;\"6\"x"), EVelquinCSVReaderError);
  back.FromText("");
  EXPECT_EQ(back.Count(), 0);
}

// ---- matrix -------------------------------------------------------------------

TEST(VelquinContainersTest, MatrixRoundTripsThroughStreamAndText) {
  TVelquinShortIntMatrix matrix(2, 3);
  int8_t v = -5;
  for (int32_t r = 0; r < 2; ++r) {
    // Cells are filled row by row with -5 through 0.
    for (int32_t c = 0; c < 3; ++c) matrix.SetCell(r, c, v++);
  }
  const auto bytes = Save(matrix);
  // Rows, columns, then one byte per cell in row order, with the negative values as their byte
  // form.
  EXPECT_EQ(ToHex(bytes), ToHex(Cat({Int(2), Int(3), Hex("FB FC FD FE FF 00")})));
  // The text form is rows;columns;cells in the same row order.
  EXPECT_EQ(matrix.AsText(), "2;3;-5;-4;-3;-2;-1;0");

  TVelquinShortIntMatrix fromStream;
  Load(fromStream, bytes);
  TVelquinShortIntMatrix fromText;
  fromText.FromText(matrix.AsText());
  for (const TVelquinShortIntMatrix* copy : {&fromStream, &fromText}) {
    ASSERT_EQ(copy->RowCount(), 2);
    ASSERT_EQ(copy->ColumnCount(), 3);
    EXPECT_EQ(copy->AsText(), matrix.AsText());
  }

  fromText.FromText("1;2;300;-129");  // low 8 bits: 44 and 127
  // 300 - 256 = 44 and -129 + 256 = 127, so out-of-range fields wrap instead of failing.
  EXPECT_EQ(fromText.GetCell(0, 0), 44);
  EXPECT_EQ(fromText.GetCell(0, 1), 127);
  // Empty text empties the matrix entirely.
  fromText.FromText("");
  EXPECT_TRUE(fromText.IsEmpty());
  EXPECT_EQ(fromText.RowCount(), 0);
}

TEST(VelquinContainersTest, MatrixResizingKeepsCellsAndEmptyMatricesWriteNoCells) {
  TVelquinShortIntMatrix matrix(2, 2);
  matrix.SetCell(0, 0, 1);
  matrix.SetCell(0, 1, 2);
  matrix.SetCell(1, 0, 3);
  matrix.SetCell(1, 1, 4);
  // Shrinking to one column keeps column 0 of the old rows (1 and 3); the added third row starts
  // at zero.
  matrix.SetSize(3, 1);
  EXPECT_EQ(matrix.AsText(), "3;1;1;3;0");
  // With zero rows the column count drops to zero as well, so the matrix counts as empty.
  matrix.SetSize(0, 5);
  EXPECT_EQ(matrix.ColumnCount(), 0);  // no rows, no columns
  EXPECT_TRUE(matrix.IsEmpty());
  EXPECT_EQ(matrix.AsText(), "");
  // With no cells the stream holds only two zero sizes, but a 4-by-0 matrix still writes its row
  // count.
  EXPECT_EQ(ToHex(Save(matrix)), ToHex(Cat({Int(0), Int(0)})));
  TVelquinShortIntMatrix rowsOnly(4, 0);
  EXPECT_EQ(ToHex(Save(rowsOnly)), ToHex(Cat({Int(4), Int(0)})));
}

TEST(VelquinContainersTest, MatrixRefusesBadSizesAndIndicesBeforeAllocating) {
  TVelquinShortIntMatrix matrix(1, 1);
  matrix.SetCell(0, 0, 9);
  // Row 1 of a 1-by-1 matrix, a negative column and a negative size are each refused with a
  // collection error.
  EXPECT_THROW(matrix.GetCell(1, 0), EVelquinCollectionError);
  EXPECT_THROW(matrix.SetCell(0, -1, 0), EVelquinCollectionError);
  EXPECT_THROW(matrix.SetSize(-1, 2), EVelquinCollectionError);

  // Sizes far beyond the data: the stream runs out, the text lacks cells.
  EXPECT_THROW(Load(matrix, Cat({Int(0x40000000), Int(0x40000000), Hex("01 02")})),
               EVelquinStreamReaderError);
  // A negative row count in the stream is a collection error, not a stream error.
  EXPECT_THROW(Load(matrix, Cat({Int(-1), Int(2)})), EVelquinCollectionError);
  // 100000 × 100000 = 10000000000 is past 32 bits, and the message shows the full product, so the
  // required cell count does not wrap.
  EXPECT_EQ(ErrorOf<EVelquinCollectionError>([&] { matrix.FromText("100000;100000;1"); }),
            "Der Text der Matrix hat 1 Zellen, seine Größe verlangt 10000000000.");
  EXPECT_THROW(matrix.FromText("-2;1"), EVelquinCollectionError);
  EXPECT_EQ(matrix.AsText(), "1;1;9");  // unchanged by every failure
}

// ---- stack and queue -------------------------------------------------------------

TEST(VelquinContainersTest, StackAndQueueStreamTheirListInPlace) {
  // Both classes are made through the registry by name and reached as list holders whose List()
  // takes the elements.
  for (const char* name : {"TVelquinStack", "TVelquinQueue"}) {
    SCOPED_TRACE(name);
    const TVelquinClass* cls = VelquinClassRegistry().FindClass(name);
    ASSERT_NE(cls, nullptr);
    TVelquinOwned<TVelquinPersistent> holder(cls->Factory());
    auto& list = static_cast<TVelquinListHolder&>(*holder).List();
    list.Add(new TVelquinLongWord(7));
    list.Add(new TVelquinString("a"));
    // The saved form is the held list's: the three list properties, the count, then for each
    // element a reference id, its class name and its value.
    const auto expected =
        Cat({Str("True"), Str("dupAccept"), Str("False"), Int(2), Int(1), Str("TVelquinLongWord"),
             Int(7), Int(2), Str("TVelquinString"), Str("a")});
    EXPECT_EQ(ToHex(Save(*holder)), ToHex(expected));

    // Clone keeps the concrete class and copies each element, which is equal to the original yet a
    // distinct object.
    TVelquinOwned<TVelquinPersistent> clone(holder->Clone());
    EXPECT_EQ(clone->ClassName(), name);
    auto& copied = static_cast<TVelquinListHolder&>(*clone).List();
    ASSERT_EQ(copied.Count(), 2);
    EXPECT_TRUE(copied.GetItem(0)->Equals(list.GetItem(0)));
    EXPECT_NE(copied.GetItem(0), list.GetItem(0));
  }
}

}  // namespace
