// The compilation as rows of the printable list: display order, folder
// totals, the path of a folder made in the compilation, selection, sizes and
// playing times.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "compilation/compilation.h"
#include "print/print_rows.h"

using namespace qvr::app;

// Below a megabyte sizes round up to whole KB (1025 bytes gives 2 KB, 10 bytes 1 KB, 0 stays 0
// KB), from there two decimals in MB. A negative duration omits the time; otherwise it is
// minutes.seconds.milliseconds, so 205.4996 s gives 3.25.500 and 3600 s gives 60.0.0 with no hour
// field.
TEST(PrintRowsTest, SizeAndPlayingTime) {
  // The C locale fixes the decimal point the expected texts use.
  QLocale::setDefault(QLocale::c());
  struct Case {
    uint64_t bytes;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, -1, "0 KB"},
      {1025, -1, "2 KB"},
      {5 * 1024 * 1024, 205.4996, "5.00 MB - 3.25.500"},
      {10, 59.9999, "1 KB - 0.59.999"},  // milliseconds never round up into a 1000
      {10, 3600, "1 KB - 60.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintSizeDuration(c.bytes, c.seconds), QString(c.text)) << c.text;
}

TEST(PrintRowsTest, FoldersThenTheirContentsInDisplayOrder) {
  QLocale::setDefault(QLocale::c());
  QTemporaryDir dir;
  const QString inner = dir.filePath("a&b.txt");
  QFile file(inner);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(3 * 1024 * 1024));
  file.close();
  TCompilation compilation;
  TQueueNode* folder = nullptr;
  // A folder made in the compilation has no source path, so its row shows the label given to
  // PrintRows, and its size totals the 3 MiB file inside.
  ASSERT_EQ(compilation.CreateFolder(nullptr, "Made & here", "Folder", 45000, &folder), TNameResult::Accepted);
  compilation.AddQueuePath(inner, folder);
  // top.txt is never created; its explicit 2048 bytes give 2 KB.
  compilation.AddQueuePath(dir.filePath("top.txt"), nullptr, 2048);

  // Rows run folder, its contents, then the top-level file; only nodes in the passed list are
  // marked selected.
  const QList<TPrintRow> with_sizes = PrintRows(compilation, {folder}, true, "MANUALLY CREATED");
  ASSERT_EQ(with_sizes.size(), 3);
  EXPECT_EQ(with_sizes[0].Name, "Made & here");
  EXPECT_EQ(with_sizes[0].Path, "MANUALLY CREATED");
  EXPECT_EQ(with_sizes[0].SizeDuration, "3.00 MB");
  EXPECT_TRUE(with_sizes[0].Selected);
  EXPECT_EQ(with_sizes[1].Path, inner);
  EXPECT_FALSE(with_sizes[1].Selected);
  EXPECT_EQ(with_sizes[2].Name, "top.txt");
  EXPECT_EQ(with_sizes[2].SizeDuration, "2 KB");

  // Passing false leaves the size column empty.
  EXPECT_EQ(PrintRows(compilation, {}, false, "M")[0].SizeDuration, "");
}
