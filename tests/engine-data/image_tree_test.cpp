/*
 * Tests how the image tree names, stores and orders the entries of a disc image. These cover ISO
 * 9660 8.3 short names, Joliet and UDF names, a repeated name under ReplaceFile, length limits,
 * the skip callback and the table limits, lookup by image path, and path-table order. File and Dir
 * build the FindRecord that AddEntry and AddDirectoryEntry take. AddFile gives each file a source
 * path under /src/. A last test walks a real folder holding a link loop and a FIFO.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "qvr/data/disc_burner.h"
#include "qvr/data/image_tree.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/iso_names.h"
#include "qvr/data/text.h"

namespace qvr::data {
namespace {

// This builds a regular file's record with the archive attribute. An empty shortName offers no
// short name of the caller's own.
FindRecord File(std::u16string name, uint64_t size = 10, std::u16string shortName = {}) {
  FindRecord fd;
  fd.fileName = std::move(name);
  fd.alternateName = std::move(shortName);
  fd.size = size;
  fd.attributes = kAttrArchive;
  return fd;
}

// A directory record carries the directory attribute and no size.
FindRecord Dir(std::u16string name) {
  FindRecord fd;
  fd.fileName = std::move(name);
  fd.attributes = kAttrDirectory;
  return fd;
}

// This returns only the entry of the AddResult, which the refusal test shows is null when the add
// is refused.
TFileEntry* AddFile(ImageTree& tree, TDirEntry* dir, const std::u16string& name, uint64_t size = 10,
                    const std::u16string& shortName = {}) {
  const std::string source = "/src/" + Utf16ToUtf8(name);
  return tree.AddEntry(dir, File(name, size, shortName), true, 0, &source).entry;
}

// A file's name must be up to 8 characters, a dot and up to 3 more, all uppercase letters, digits
// or underscores. So "README." is valid with an empty extension. A directory's name has no dot.
bool ValidIsoName(const std::string& name, bool isDirectory) {
  // The patterns are static so they are compiled once for all calls.
  static const std::regex file("^[A-Z0-9_]{1,8}\\.[A-Z0-9_]{0,3}$"), dir("^[A-Z0-9_]{1,8}$");
  return std::regex_match(name, isDirectory ? dir : file);
}

TEST(IsoNames, MadeFromLongNamesAreValidAndUniqueInTheirDirectory) {
  ImageTree tree;
  const std::u16string names[] = {
      u"Photo 2020-01-01.jpg", u"Photo 2020-01-02.jpg", u"photo 2020-01-03.JPG", u"r\u00e9sum\u00e9.docx",
      u"\u65e5\u672c\u8a9e.txt", u"\u65e5\u672c\u8a9e2.txt", u".bashrc", u"a.b.c.tar.gz", u"no extension",
      u"no-extension", u"README", u"PHOTO_20.JPG", u"x.verylongextension", u"\U0001F600.png"};
  // One set holds both file and directory short names, so a clash between a file and a directory
  // is also caught.
  std::set<std::string> seen;
  for (const auto& n : names) {
    TFileEntry* e = AddFile(tree, tree.Root(), n);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ValidIsoName(e->ShortName, false)) << e->ShortName;
    std::string key = e->ShortName;
    // The trailing dot of an extensionless file is stripped so its key can be compared with
    // directory names, which carry no dot.
    if (key.back() == '.') key.pop_back();
    EXPECT_TRUE(seen.insert(key).second) << "duplicate " << e->ShortName;
  }
  // "README" is added as a directory after a file of that name. It must be refused rather than
  // given another name.
  for (const auto& n : {u"Documents and Settings", u"Documents 2", u"v1.2", u"README"}) {
    TDirEntry* d = tree.AddDirectoryEntry(tree.Root(), Dir(n));
    if (std::u16string(n) == u"README") {
      EXPECT_EQ(d, nullptr) << "a file already holds the name";
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ValidIsoName(d->ShortName, true)) << d->ShortName;
    EXPECT_TRUE(seen.insert(d->ShortName).second) << "duplicate " << d->ShortName;
  }

  const auto shortOf = [&](const std::u16string& n) { return tree.FindChild(tree.Root(), n)->ShortName; };
  // The long name is cut to 8 characters, uppercased with the space turned into "_", and its
  // extension kept to 3. The literal "PHOTO_20.JPG" added later must therefore get a different
  // name, which the seen check proves.
  EXPECT_EQ(shortOf(u"Photo 2020-01-01.jpg"), "PHOTO_20.JPG");
  // The accents are dropped and "docx" is cut to "DOC".
  EXPECT_EQ(shortOf(u"r\u00e9sum\u00e9.docx"), "RESUME.DOC");
  EXPECT_EQ(shortOf(u"README"), "README.");
}

TEST(IsoNames, CallerShortNameIsKeptWhenValidAndFree) {
  ImageTree tree;
  struct Case {
    std::u16string longName, shortName;
    std::string expected;
  } cases[] = {
      {u"Long Readme File.txt", u"readme.txt", "README.TXT"},
      {u"Other Readme.txt", u"README.TXT", "OTHER_RE.TXT"},  // taken: made from the long name
      {u"spaces.txt", u"BAD NAME.TXT", "SPACES.TXT"},        // invalid: made from the long name
      {u"plain", u"PLAIN", "PLAIN."},                        // a file always carries a "."
  };
  // The caller's name is uppercased when used. It is replaced when another entry holds it or it
  // contains a space, and an extensionless one gains a ".".
  for (const Case& c : cases)
    EXPECT_EQ(AddFile(tree, tree.Root(), c.longName, 1, c.shortName)->ShortName, c.expected)
        << Utf16ToUtf8(c.longName);
  // A directory may keep its own "README" because no directory or extensionless file holds that
  // name; README.TXT differs.
  TDirEntry* readme = tree.AddDirectoryEntry(tree.Root(), [] {
    FindRecord fd = Dir(u"README");
    fd.alternateName = u"README";
    return fd;
  }());
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->ShortName, "README");
}

TEST(JolietAndUdfNames, IllegalCharactersLengthAndCollisions) {
  ImageTree tree;
  // The name is 154 code units: 150 letters and ".txt".
  const std::u16string longName = std::u16string(150, u'n') + u".txt";
  struct Case {
    std::u16string name;
    std::u16string joliet;
    std::u16string udf;
  } cases[] = {
      {u"a*b?c.txt", u"a_b_c.txt", u"a*b?c.txt"},
      {u"x:y;z\\w", u"x_y_z_w", u"x:y;z\\w"},
      {u"a?b:c.txt", u"a_b_c_1.txt", u"a?b:c.txt"},  // collides with the first after mapping
      {u"tab\there", u"tab_here", u"tab\there"},
  };
  // Joliet turns each illegal character into "_", while UDF keeps the name as given. "a?b:c.txt"
  // maps to "a_b_c.txt", which the first case already holds, so it becomes "a_b_c_1.txt" with the
  // suffix before the extension.
  for (const Case& c : cases) {
    TFileEntry* e = AddFile(tree, tree.Root(), c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->JolietName, c.joliet);
    EXPECT_EQ(e->UDFName, c.udf);
  }
  // The long name is kept whole. The Joliet and UDF names stay within their limits and keep ".txt"
  // at the end.
  TFileEntry* e = AddFile(tree, tree.Root(), longName);
  EXPECT_EQ(e->LongName, longName);
  EXPECT_LE(e->JolietName.size(), kJolietMaxUnits);
  EXPECT_LE(e->UDFName.size(), kUdfMaxUnits);
  EXPECT_EQ(e->JolietName.substr(e->JolietName.size() - 4), u".txt");
  EXPECT_EQ(e->UDFName.substr(e->UDFName.size() - 4), u".txt");
}

TEST(ImageTree, SameNameTwiceHonoursReplaceFile) {
  for (bool replace : {false, true}) {
    ImageTree tree;
    tree.ReplaceFile = replace;
    TFileEntry* first = AddFile(tree, tree.Root(), u"Same.txt", 100);
    AddFile(tree, tree.Root(), u"other.txt", 1);
    const std::string newSource = "/elsewhere/same.txt";
    // "SAME.TXT" matches "Same.txt" without regard to case, so the first entry is returned whether
    // or not it is replaced.
    const AddResult again = tree.AddEntry(tree.Root(), File(u"SAME.TXT", 200), true, 0, &newSource);
    EXPECT_EQ(again.entry, first);
    EXPECT_EQ(again.status, replace ? AddStatus::Replaced : AddStatus::Existing);
    EXPECT_EQ(first->Size, replace ? 200u : 100u);
    EXPECT_EQ(first->SourcePath, replace ? newSource : "/src/Same.txt");
    // Replacing refills the existing entry in place, so its index, its place as first child and
    // the file count stay the same.
    EXPECT_EQ(first->Index, 0) << "a refilled entry keeps its place";
    EXPECT_EQ(tree.Root()->FirstChild, first);
    EXPECT_EQ(tree.Files().size(), 2u);
  }
}

TEST(ImageTree, RefusesLongNamesSkippedEntriesAndFullTables) {
  ImageTree tree;
  // 217 units are accepted and 218 are refused, so the limit lies exactly between them.
  EXPECT_NE(AddFile(tree, tree.Root(), std::u16string(217, u'a')), nullptr);
  const AddResult tooLong = tree.AddEntry(tree.Root(), File(std::u16string(218, u'b')), true, 0, nullptr);
  EXPECT_EQ(tooLong.status, AddStatus::Refused);
  EXPECT_EQ(tooLong.entry, nullptr);

  std::vector<const std::string*> seenPaths;
  // The callback gets the source path pointer itself and can veto the entry by setting skip.
  tree.OnAddFile = [&](const void* sender, const std::string* path, const FindRecord& fd, bool& skip) {
    EXPECT_EQ(sender, nullptr);
    seenPaths.push_back(path);
    skip = fd.fileName == u"skip.me";
  };
  const std::string source = "/src/skip.me";
  EXPECT_EQ(tree.AddEntry(tree.Root(), File(u"skip.me"), true, 0, &source).status, AddStatus::Refused);
  EXPECT_NE(tree.AddDirectoryEntry(tree.Root(), Dir(u"kept")), nullptr);
  ASSERT_EQ(seenPaths.size(), 2u);
  EXPECT_EQ(seenPaths[0], &source);
  EXPECT_EQ(seenPaths[1], nullptr) << "directories have no source path";
  // The callback is cleared so the fill loops below do not run it thousands of times.
  tree.OnAddFile = nullptr;

  // Directories() counts the root, as the later count of 3 for root, docs and 2009 shows. Each
  // name uses the current count, so every name is new.
  while (tree.Directories().size() < ImageTree::kMaxDirectories)
    ASSERT_NE(tree.AddDirectoryEntry(tree.Root(), Dir(u"d" + Utf8ToUtf16(std::to_string(tree.Directories().size())))),
              nullptr);
  const std::size_t entries = tree.Files().size();
  EXPECT_EQ(tree.AddDirectoryEntry(tree.Root(), Dir(u"one too many")), nullptr);
  // Files() holds directory entries too, so it would grow if a refused directory left its entry
  // behind.
  EXPECT_EQ(tree.Files().size(), entries) << "a refused directory leaves no entry behind";

  // The fill counts the directory entries already in Files() toward kMaxFiles.
  while (tree.Files().size() < ImageTree::kMaxFiles)
    ASSERT_NE(AddFile(tree, tree.Root(), u"f" + Utf8ToUtf16(std::to_string(tree.Files().size()))), nullptr);
  const AddResult full = tree.AddEntry(tree.Root(), File(u"last straw"), true, 0, &source);
  EXPECT_EQ(full.status, AddStatus::Refused);
  EXPECT_EQ(full.entry, nullptr);
}

TEST(ImageTree, FindsDirectoriesByImagePath) {
  ImageTree tree;
  TDirEntry* docs = tree.AddDirectoryEntry(tree.Root(), Dir(u"docs"));
  TDirEntry* y2009 = tree.AddDirectoryEntry(docs, Dir(u"2009"));
  AddFile(tree, docs, u"file.txt");
  // Adding a directory under an existing name, in any case, returns the existing one and adds
  // nothing, so the count stays 3.
  EXPECT_EQ(tree.AddDirectoryEntry(tree.Root(), Dir(u"DOCS")), docs) << "an existing directory is returned";
  EXPECT_EQ(tree.Directories().size(), 3u);

  const struct {
    std::u16string path;
    TDirEntry* expected;
  } cases[] = {
      {u"\\", tree.Root()},        {u"", tree.Root()},          {u"\\docs\\", docs},
      {u"docs", docs},             {u"\\Docs\\2009", y2009},    {u"\\\\docs\\\\2009\\", y2009},
      {u"\\docs\\file.txt", nullptr}, {u"\\docs\\file.txt\\x", nullptr}, {u"\\missing", nullptr},
  };
  // Lookups ignore case and leading, trailing or doubled backslashes. A path that names a file, or
  // goes below a file, finds nothing.
  for (const auto& c : cases) EXPECT_EQ(tree.FindDirectory(c.path), c.expected) << Utf16ToUtf8(c.path);
  // The root's path is a single backslash; other directory paths also end in one.
  EXPECT_EQ(tree.DirectoryPath(y2009), u"\\docs\\2009\\");
  EXPECT_EQ(tree.DirectoryPath(tree.Root()), u"\\");
}

TEST(ImageTree, PathTableOrderIsBreadthFirstWithSiblingsByName) {
  ImageTree tree;
  TDirEntry* b = tree.AddDirectoryEntry(tree.Root(), Dir(u"b"));
  TDirEntry* bz = tree.AddDirectoryEntry(b, Dir(u"z"));
  TDirEntry* a = tree.AddDirectoryEntry(tree.Root(), Dir(u"a"));
  TDirEntry* ay = tree.AddDirectoryEntry(a, Dir(u"y"));
  TDirEntry* ax = tree.AddDirectoryEntry(a, Dir(u"x"));
  TDirEntry* axq = tree.AddDirectoryEntry(ax, Dir(u"q"));
  // SortDirectories orders the children by name and numbers the directories.
  tree.SortDirectories();
  // The order runs level by level: the root, then a and b, then a's children x and y before b's z,
  // then q. Number is the 1-based position in this order.
  const std::vector<TDirEntry*> expected = {tree.Root(), a, b, ax, ay, bz, axq};
  EXPECT_EQ(tree.PathTableOrder(), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i]->Number, i + 1);
  // Depth counts from the root: a is 1, ax is 2, axq is 3.
  EXPECT_EQ(axq->Depth, 3);
  EXPECT_EQ(a->FirstChild->LongName, u"x") << "child lists in ISO name order";
}

}  // namespace
TEST(SourceTreeWalker, LinksBackIntoTheFolderAndSpecialFilesAreSkipped) {
  namespace fs = std::filesystem;
  // The process id in the folder's name keeps concurrent runs apart.
  const fs::path top = fs::temp_directory_path() / ("qvr-walker-" + std::to_string(::getpid()));
  fs::remove_all(top);
  fs::create_directories(top / "a");
  std::ofstream(top / "a" / "file.txt") << "x";
  // a/up points back to the top folder, so following it would walk the tree without end.
  fs::create_directory_symlink(top, top / "a" / "up");
  ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0600), 0);

  TDiscBurner burner;
  std::vector<std::string> warnings;
  SourceTreeWalker walker(burner, [&](const std::string& text) { warnings.push_back(text); });
  ASSERT_TRUE(walker.AddPath(top.string(), nullptr));
  int files = 0;
  // Only file.txt counts: the link, the FIFO and the directories add no file.
  for (const auto& e : burner.Tree().Files()) files += !e->IsDirectory();
  EXPECT_EQ(files, 1);
  // The warnings are sorted because the walk's order is not fixed.
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<std::string>{"skipped " + (top / "a" / "up").string() + " (a link back into itself)",
                                                "skipped " + (top / "pipe").string() + " (not a regular file)"}));
  fs::remove_all(top);
}

}  // namespace qvr::data
