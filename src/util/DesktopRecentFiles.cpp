/*
 * Records a file in the desktop's freedesktop.org recently-used list, an XBEL file in the
 * application data folder. AddToDesktopRecentFiles reads the list whole, then either parses it
 * with pugixml or starts a new document. It updates or adds the file's bookmark with time stamps,
 * MIME type and an application entry with a use count, then writes the whole document back.
 * Failures return false with a German reason. PushRecentFile and FileUri are standalone helpers
 * that touch no file.
 */
#include "util/DesktopRecentFiles.h"

#include <pugixml.hpp>

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "util/VelquinSafeWrite.h"
#include "util/VelquinSysInfo.h"

namespace {
// Namespace URIs declared on the root so that the bookmark: and mime: prefixes used below are
// bound.
constexpr const char* BookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr const char* MimeNs = "http://www.freedesktop.org/standards/shared-mime-info";
// The size at which the desktop's list is taken as something else.
constexpr size_t MaxListSize = size_t{64} << 20;

// UTC time in ISO 8601 with milliseconds, the form used for every stamp written below.
std::string Now() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// Appends the file's bytes to text. A missing file (ENOENT) returns true with exists false, so it
// counts as an empty list. Any other open error, a read error or text beyond MaxListSize returns
// false.
bool ReadWholeFile(const std::string& path, std::string& text, bool& exists) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  exists = f != nullptr;
  if (!f) return errno == ENOENT;
  char buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    if (text.size() > MaxListSize) {
      ok = false;
      break;
    }
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

pugi::xml_node ChildOrNew(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = parent.child(name);
  return child ? child : parent.append_child(name);
}
}  // namespace

// Moves path to the front, drops any earlier copy, then keeps at most most entries. For example,
// {a,b,c} with b and most 2 gives {b,a}; most 0 gives an empty list.
std::vector<std::string> PushRecentFile(std::vector<std::string> list, const std::string& path,
                                        size_t most) {
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > most) list.resize(most);
  return list;
}

std::string FileUri(const std::string& path) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
    if (plain) {
      uri += char(c);
    } else {
      uri += '%';
      uri += Hex[c >> 4];
      uri += Hex[c & 15];
    }
  }
  return uri;
}

// Empty when no data folder is known; a slash is added only when the folder does not already end
// in one.
std::string DesktopRecentFilesPath() {
  const std::string folder = VelquinSystemInfo().AppDataFolder();
  if (folder.empty()) return {};
  return folder + (folder.back() == '/' ? "" : "/") + "recently-used.xbel";
}

bool AddToDesktopRecentFiles(const std::string& path, const std::string& mimeType,
                             const TRecentApplication& application, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::string listPath = DesktopRecentFilesPath();
  if (listPath.empty()) return fail("Kein Ordner für die Liste der zuletzt verwendeten Dateien.");
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(listPath, text, exists))
    return fail("Die Liste " + listPath + " ließ sich nicht lesen.");

  // An existing but empty file is treated like a missing one and gets a fresh document.
  pugi::xml_document document;
  if (exists && !text.empty()) {
    if (!document.load_buffer(text.data(), text.size(),
                              pugi::parse_default | pugi::parse_declaration))
      return fail("Die Liste " + listPath + " ist kein gültiges XBEL.");
    if (std::string_view(document.document_element().name()) != "xbel")
      return fail("Die Liste " + listPath + " ist kein XBEL.");
  } else {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("xbel");
    root.append_attribute("version") = "1.0";
  }
  pugi::xml_node root = document.document_element();
  // Declared only when absent, so an existing list keeps its own declarations.
  if (!root.attribute("xmlns:bookmark")) root.append_attribute("xmlns:bookmark") = BookmarkNs;
  if (!root.attribute("xmlns:mime")) root.append_attribute("xmlns:mime") = MimeNs;

  const std::string uri = FileUri(path);
  const std::string now = Now();
  // Bookmarks are matched by the exact encoded URI, so the same path string finds the same entry.
  pugi::xml_node bookmark = root.find_child_by_attribute("bookmark", "href", uri.c_str());
  if (!bookmark) {
    bookmark = root.append_child("bookmark");
    bookmark.append_attribute("href") = uri.c_str();
    bookmark.append_attribute("added") = now.c_str();
    bookmark.append_attribute("modified") = now.c_str();
    bookmark.append_attribute("visited") = now.c_str();
  }
  // Refreshes both stamps for an existing bookmark too, while added keeps its first value.
  for (const char* stamp : {"modified", "visited"}) {
    pugi::xml_attribute a = bookmark.attribute(stamp);
    (a ? a : bookmark.append_attribute(stamp)) = now.c_str();
  }
  pugi::xml_node metadata = ChildOrNew(ChildOrNew(bookmark, "info"), "metadata");
  if (!metadata.attribute("owner")) metadata.append_attribute("owner") = "http://freedesktop.org";
  pugi::xml_node mime = ChildOrNew(metadata, "mime:mime-type");
  pugi::xml_attribute type = mime.attribute("type");
  (type ? type : mime.append_attribute("type")) = mimeType.c_str();
  pugi::xml_node applications = ChildOrNew(metadata, "bookmark:applications");
  // Applications are matched by name only; an existing entry keeps its stored exec.
  pugi::xml_node app = applications.find_child_by_attribute("bookmark:application", "name",
                                                            application.Name.c_str());
  if (!app) {
    app = applications.append_child("bookmark:application");
    app.append_attribute("name") = application.Name.c_str();
    app.append_attribute("exec") = application.Exec.c_str();
    app.append_attribute("modified") = now.c_str();
    // New entries start at 0 so that the increment below makes the first use count 1.
    app.append_attribute("count") = 0;
  }
  app.attribute("modified") ? void(app.attribute("modified") = now.c_str())
                            : void(app.append_attribute("modified") = now.c_str());
  pugi::xml_attribute count = app.attribute("count");
  if (!count) count = app.append_attribute("count");
  // as_int yields 0 for a missing or non-numeric count, so such an entry also ends at 1.
  count = count.as_int() + 1;

  std::ostringstream out;
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  const std::string bytes = out.str();
  try {
    // The desktop's data folder may not be there yet in a new account.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(listPath).parent_path(), ignored);
    WriteFileReplacing(listPath,
                       std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    // An exception from the write becomes the reason text instead of leaving this function.
    return fail(e.what());
  }
  return true;
}
