// The desktop's shared list of recently used files: read back with an XML
// parser, other programs' entries kept, a list that is not XBEL left alone.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "util/DesktopRecentFiles.h"

namespace {
// The application entry every test writes; its name and exec string are expected back verbatim in
// the bookmark's application element.
const TRecentApplication App{"Gradelux", "'gradelux' %u"};

// Points XDG_DATA_HOME into a temporary folder, so the code under test writes its list there and
// the user's own list is never touched.
class DesktopRecentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable is remembered as an empty string, and TearDown writes that empty value
    // back.
    Saved_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (Dir_.path() / "data").c_str(), 1);
  }
  void TearDown() override { setenv("XDG_DATA_HOME", Saved_.c_str(), 1); }
  // Where the tests expect the list: recently-used.xbel directly under the data folder.
  std::string List() const { return (Dir_.path() / "data" / "recently-used.xbel").string(); }

  TempDir Dir_;
  std::string Saved_;
};

// Reads a whole file byte for byte, so a refused list can be compared with exactly what was
// written.
std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Twelve pushes of /f0 to /f11 keep the ten newest, /f11 first down to /f2 last. Pushing /f5 again
// moves it to the front without growing the list or leaving a second copy.
TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTen) {
  std::vector<std::string> list;
  for (int i = 0; i < 12; ++i) list = PushRecentFile(list, "/f" + std::to_string(i));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f11");
  EXPECT_EQ(list.back(), "/f2");
  list = PushRecentFile(list, "/f5");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f5");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/f5"), 1);
}

// Bytes outside the plain path characters become %XX with uppercase hex digits, so a space becomes
// %20, while '/' stays as it is.
TEST(RecentFiles, UriKeepsTheNamesBytes) {
  EXPECT_EQ(FileUri("/home/lehrer/Noten 5a.mym"), "file:///home/lehrer/Noten%205a.mym");
  EXPECT_EQ(FileUri("/tmp/Sch\xc3\xbcler.mym"), "file:///tmp/Sch%C3%BCler.mym");
  // Latin-1, not UTF-8: the byte itself.
  EXPECT_EQ(FileUri("/tmp/\xfc%#?.mym"), "file:///tmp/%FC%25%23%3F.mym");
}

// Another program's bookmark is present first. Adding the same file twice must leave that bookmark
// unchanged and give one bookmark of ours whose application count is 2.
TEST_F(DesktopRecentFilesTest, EntryReadsBackAndOthersStay) {
  std::filesystem::create_directories(Dir_.path() / "data");
  {
    // A minimal XBEL list with one foreign bookmark whose application count is 4, used to check
    // that it survives the rewrite.
    std::ofstream out(List());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\" "
           "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
           "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<bookmark href=\"file:///tmp/brief.odt\" added=\"2020-01-01T00:00:00Z\" "
           "modified=\"2020-01-01T00:00:00Z\" visited=\"2020-01-01T00:00:00Z\"><info>"
           "<metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"x\"/>"
           "<bookmark:applications><bookmark:application name=\"Writer\" exec=\"w\" "
           "modified=\"2020-01-01T00:00:00Z\" count=\"4\"/></bookmark:applications>"
           "</metadata></info></bookmark></xbel>\n";
  }
  std::string why;
  ASSERT_TRUE(AddToDesktopRecentFiles("/tmp/Klasse 5a.mym", "application/x-gradelux", App, &why))
      << why;
  // The same path a second time is expected to update the existing bookmark, raising its count to
  // 2, rather than add another one.
  ASSERT_TRUE(AddToDesktopRecentFiles("/tmp/Klasse 5a.mym", "application/x-gradelux", App, &why))
      << why;

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(List().c_str()));
  const pugi::xml_node root = doc.child("xbel");
  ASSERT_TRUE(root);
  int bookmarks = 0;
  // Two bookmarks means the foreign one plus exactly one of ours.
  for ([[maybe_unused]] pugi::xml_node b : root.children("bookmark")) ++bookmarks;
  EXPECT_EQ(bookmarks, 2);
  const pugi::xml_node other =
      root.find_child_by_attribute("bookmark", "href", "file:///tmp/brief.odt");
  // The foreign application's count must still be 4 after both adds.
  EXPECT_EQ(other.first_element_by_path("info/metadata/bookmark:applications/bookmark:application")
                .attribute("count")
                .as_int(),
            4);
  const pugi::xml_node ours =
      root.find_child_by_attribute("bookmark", "href", "file:///tmp/Klasse%205a.mym");
  ASSERT_TRUE(ours);
  EXPECT_STREQ(ours.first_element_by_path("info/metadata/mime:mime-type").attribute("type").value(),
               "application/x-gradelux");
  const pugi::xml_node app =
      ours.first_element_by_path("info/metadata/bookmark:applications/bookmark:application");
  EXPECT_STREQ(app.attribute("name").value(), "Gradelux");
  EXPECT_STREQ(app.attribute("exec").value(), "'gradelux' %u");
  EXPECT_EQ(app.attribute("count").as_int(), 2);
  // Only the presence of the three time stamps is checked, not their values.
  for (const char* stamp : {"added", "modified", "visited"}) EXPECT_TRUE(ours.attribute(stamp));
}

// With no list, the add creates one, including the data folder that SetUp never makes. A truncated
// document, or well-formed XML that is not XBEL, makes the add fail with a reason and leaves the
// file byte for byte as it was.
TEST_F(DesktopRecentFilesTest, MadeWhenMissingAndLeftAloneWhenNotXbel) {
  std::string why;
  ASSERT_TRUE(AddToDesktopRecentFiles("/tmp/a.mym", "application/x-gradelux", App, &why)) << why;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(List().c_str()));
  EXPECT_TRUE(doc.child("xbel").find_child_by_attribute("bookmark", "href", "file:///tmp/a.mym"));

  for (const std::string broken : {"<xbel><bookmark", "<html/>"}) {
    // Each round first overwrites the list with the broken content, so each case starts from that
    // content alone.
    std::ofstream(List(), std::ios::trunc) << broken;
    EXPECT_FALSE(AddToDesktopRecentFiles("/tmp/b.mym", "application/x-gradelux", App, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Text(List()), broken);
  }
}
