// The compilation tree without a window: additions and their name rules,
// moves, renames, sorting, totals, sizes, labels, disc space and projects.
#include <sys/stat.h>
#include <sys/time.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "compilation/compilation.h"
#include "compilation/disc_space.h"
#include "compilation/project_file.h"
#include "compilation/size_text.h"

using namespace qvr::app;

namespace {

struct TLogLine {
  int Key;
  QString Value;
};

// Names of the tree as "A(a1,f1),B(),f1": folders with their children in brackets.
QString Describe(const TQueueNode* node) {
  // Folders show their children in brackets even when empty, so "B()" is an empty folder and "B" a
  // file. Children are listed in their stored order, so tests that compare this text also check
  // the tree's order.
  QStringList parts;
  for (const auto& child : node->Children) {
    parts.append(child->Item.IsFolder ? child->Item.Name + QLatin1Char('(') + Describe(child.get()) + QLatin1Char(')')
                                      : child->Item.Name);
  }
  return parts.join(QLatin1Char(','));
}

// Disc space texts as "key|line|line", so a test sees which text was chosen without the language files.
QString KeyAndLines(qvr::lang::TTextId id, const QStringList& lines) {
  // The key comes first, then each line, all joined by "|". For example, key 2 with the single
  // line "<#GB>=1" gives "2|<#GB>=1", as the 1,024 MB test expects for TotalData.
  return QString::number(id.Key) + "|" + lines.join("|");
}

// Searches only the direct children, with a case-sensitive comparison. It returns the first match,
// which matters where a move leaves two "f1" in one folder, and nullptr when nothing matches.
TQueueNode* Child(TQueueNode* parent, const QString& name) {
  for (const auto& child : parent->Children) {
    if (child->Item.Name == name) return child.get();
  }
  return nullptr;
}

// Opening WriteOnly truncates any earlier file at the same path, and resize then sets the length.
// This lets the size tests create files of several terabytes without writing data.
void MakeFile(const QString& path, qint64 size = 10) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(file.resize(size));  // sparse
}

}  // namespace

class CompilationTest : public QObject {
  Q_OBJECT

 private:
  // A single temporary directory shared by every test function and data row. Files left by one
  // test stay visible to later ones, so the tests use distinct names or write their files again.
  QTemporaryDir dir_;
  // Filled by the Log hook that Fresh installs; the hook's middle argument is not kept.
  std::vector<TLogLine> log_;
  std::unique_ptr<TCompilation> compilation_;

  QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
  // The hooks belong to the compilation object, so each new compilation needs the Log hook
  // installed again. Otherwise log_ would stay empty and every test that compares log keys would
  // pass or fail by accident.
  void Fresh() {
    compilation_ = std::make_unique<TCompilation>();
    log_.clear();
    compilation_->Hooks().Log = [this](int key, const QString&, const QString& value) { log_.push_back({key, value}); };
  }
  // A compilation of folders (CreateFolder) and files of known size whose sources need not exist.
  void BuildMoveFixture() {
    // The fourth CreateFolder argument is stored as Item.Modified, as the project round trip
    // shows. The sizes given to AddQueuePath let files be added whose sources do not exist.
    Fresh();
    TQueueNode* a = nullptr;
    compilation_->CreateFolder(nullptr, "A", "folder", 45000, &a);
    compilation_->CreateFolder(nullptr, "B", "folder", 45000);
    compilation_->AddQueuePath("/nowhere/a1", a, 100);
    compilation_->AddQueuePath("/nowhere/f1", a, 100);
    // A second "f1" is accepted because it goes to the top level while the first is inside A; the
    // name rules apply per folder.
    compilation_->AddQueuePath("/nowhere/f1", nullptr, 100);
    compilation_->AddQueuePath("/nowhere/f2", nullptr, 100);
    QCOMPARE(Describe(compilation_->Root()), QString("A(a1,f1),B(),f1,f2"));
  }

 private Q_SLOTS:
  // QtTest calls init before every test function and before every data row, so each case starts
  // with an empty compilation and an empty log.
  void init() { Fresh(); }

  void addingAFolderAppliesTheNameRules_data() {
    QTest::addColumn<QStringList>("entries");  // a trailing "/" makes a folder
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("logKeys");
    // 116 characters plus a four-character ending make 120. Each expected result is 106 characters
    // long: 102 + ".mp3" for the file with an extension, 106 plain characters without one, and 106
    // for the folder, which Describe then follows with "()". Files log keys 1 and 2 when cut,
    // folders 3 and 4.
    const QString long_base = QString(116, 'n');
    QTest::newRow("semicolon becomes underscore") << QStringList{"a;b.txt"} << "a_b.txt" << QList<int>{};
    QTest::newRow("long file keeps its extension")
        << QStringList{long_base + ".mp3"} << QString(102, 'n') + ".mp3" << QList<int>{1, 2};
    QTest::newRow("long file without extension") << QStringList{long_base + "xxxx"} << QString(106, 'n')
                                                  << QList<int>{1, 2};
    QTest::newRow("long folder is cut") << QStringList{long_base + "dddd/"} << QString(106, 'n') + "()"
                                        << QList<int>{3, 4};
    QTest::newRow("dot entries are skipped") << QStringList{".config/", ".hidden", "seen"} << "seen" << QList<int>{};
    QTest::newRow("empty and one-byte files are files") << QStringList{"empty0", "one1"} << "empty0,one1"
                                                        << QList<int>{};
  }
  void addingAFolderAppliesTheNameRules() {
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QFETCH(QList<int>, logKeys);
    QTemporaryDir source;
    for (const QString& entry : entries) {
      if (entry.endsWith('/')) {
        QVERIFY(QDir(source.path()).mkdir(entry.chopped(1)));
      } else {
        // The size comes from the name's last character: a name ending in "0" gets 0 bytes, one
        // ending in "1" gets 1 byte, and every other name gets 10 bytes.
        MakeFile(source.path() + '/' + entry, entry.endsWith("0") ? 0 : entry.endsWith("1") ? 1 : 10);
      }
    }
    // The source folder itself becomes the only top-level child. Describe on that child therefore
    // lists just its entries.
    compilation_->AddQueuePath(source.path());
    QCOMPARE(compilation_->Root()->Children.size(), size_t{1});
    // Sorting the names makes the comparison independent of the order in which the directory was
    // read.
    QStringList names = Describe(compilation_->Root()->Children[0].get()).split(',');
    names.sort();
    QCOMPARE(names.join(','), expected);
    QList<int> keys;
    for (const TLogLine& line : log_) keys.append(line.Key);
    QCOMPARE(keys, logKeys);
    // The expected count is the added folder plus each created subfolder, minus the skipped
    // ".config". For the dot row that is 1 + (1 - 1) = 1; for the long folder it is 1 + 1 = 2.
    QCOMPARE(compilation_->FolderCount, 1 + int(entries.filter("/").size() - entries.filter(".config").size()));
  }

  void duplicatesAreSkippedSilently() {
    MakeFile(Path("same.txt"));
    QDir(dir_.path()).mkpath("twice/inner");
    MakeFile(Path("twice/first"));
    // Adding the same file twice leaves one entry and writes nothing to the log.
    compilation_->AddQueuePath(Path("same.txt"));
    compilation_->AddQueuePath(Path("same.txt"));
    compilation_->AddQueuePath(Path("twice"));
    // "second" appears on disk only after the first addition of "twice". The second addition is
    // then refused as a whole because the folder name exists, so its new file never enters the
    // tree.
    MakeFile(Path("twice/second"));
    compilation_->AddQueuePath(Path("twice"));  // the folder exists: nothing of it is merged
    QCOMPARE(Describe(compilation_->Root()).split(',').first(), QString("same.txt"));
    // Either order is accepted, because the order of "inner" and "first" is not fixed here.
    QVERIFY(Describe(compilation_->Root()).contains("twice(inner(),first)") ||
            Describe(compilation_->Root()).contains("twice(first,inner())"));
    QVERIFY(!Describe(compilation_->Root()).contains("second"));
    QVERIFY(log_.empty());
  }

  void windowMessagesDuringAFolderCannotTakeItAway() {
    QDir(dir_.path()).mkpath("many");
    // 2,500 entries are enough to pass the 1,000 and 2,000 points at which Pump is called.
    for (int i = 0; i < 2500; ++i) MakeFile(Path(QString("many/f%1").arg(i)), 0);
    int pumps = 0;
    compilation_->Hooks().Pump = [&] {
      // A user's Delete All or a move arriving while the folder is filled.
      ++pumps;
      // Every removal, move and clear is attempted only while Adding() is true. The test then
      // expects all 2,500 files to remain.
      if (compilation_->Adding()) {
        TQueueNode* folder = compilation_->Root()->Children[0].get();
        compilation_->RemoveNode(folder);
        compilation_->MoveNodes({folder}, nullptr, TDropPosition::On);
        compilation_->Clear();
      }
    };
    compilation_->AddQueuePath(Path("many"));
    QCOMPARE(pumps, 3);  // after 1,000 and 2,000 entries and after the folder
    QCOMPARE(compilation_->CountFileItems(), 2500);
    compilation_->Clear();  // once the additions are over, it goes
    QVERIFY(compilation_->Empty());
  }

  void linksBackIntoTheFolderAndSpecialFilesAreSkipped() {
    // top/a/up -> top and top/a/self -> top/a lead back; top/a/side -> top/b does not.
    QDir(dir_.path()).mkpath("top/a");
    QDir(dir_.path()).mkpath("top/b");
    MakeFile(Path("top/b/file.txt"));
    // "up" and "self" point to folders that contain them, so following them would loop; "side"
    // points to a sibling folder and is followed as a folder.
    QVERIFY(QFile::link(Path("top"), Path("top/a/up")));
    QVERIFY(QFile::link(Path("top/a"), Path("top/a/self")));
    QVERIFY(QFile::link(Path("top/b"), Path("top/a/side")));
    QVERIFY(QFile::link(Path("top/nowhere"), Path("top/dangling")));
    QCOMPARE(::mkfifo(QFile::encodeName(Path("top/pipe")).constData(), 0600), 0);

    compilation_->AddQueuePath(Path("top"));
    // Sorting fixes the order of "a" and "b" so the expected text is stable.
    compilation_->Sort(true);
    QCOMPARE(Describe(compilation_->Root()), QString("top(a(side(file.txt)),b(file.txt))"));
    QStringList lines;
    // Cutting the temporary directory's length off each value leaves paths starting "/top",
    // independent of where dir_ lives.
    for (const TLogLine& line : log_) lines.append(QString::number(line.Key) + ' ' + line.Value.mid(dir_.path().size()));
    lines.sort();
    QCOMPARE(lines, QStringList({"101 /top/a/self", "101 /top/a/up", "102 /top/dangling", "102 /top/pipe"}));

    // Named directly, a pipe or a kernel folder is refused the same way.
    log_.clear();
    compilation_->AddQueuePath(Path("top/pipe"));
    compilation_->AddQueuePath("/proc");
    // Neither the pipe nor /proc was added, so "top" is still the only top-level child.
    QCOMPARE(compilation_->Root()->Children.size(), size_t(1));
    QCOMPARE(log_.size(), size_t(2));
    QCOMPARE(log_[0].Key, int(kLogSkippedNotAFile));
    QCOMPARE(log_[1].Key, int(kLogSkippedSystemFolder));
    QCOMPARE(log_[1].Value, QString("/proc"));
  }

  void cancellingEndsTheAdditionsAtTheNextEntry() {
    // Inserts counted by a listener, as the tree view would see them.
    struct TCounter : TCompilationListener {
      int Inserted = 0;
      void BeginInsert(TQueueNode*, int, int) override { ++Inserted; }
      void EndInsert() override {}
      void BeginRemove(TQueueNode*, int, int) override {}
      void EndRemove() override {}
      void BeginReset() override {}
      void EndReset() override {}
      void BeginReorder() override {}
      void EndReorder() override {}
      void ItemChanged(TQueueNode*) override {}
    } counter;
    compilation_->SetListener(&counter);
    int inserted_at_cancel = -1;
    // The Esc key arriving while window messages run, half way through.
    compilation_->Hooks().Pump = [&] {
      // Only the first Pump call that sees 100,000 inserts cancels; inserted_at_cancel then stops
      // the check from repeating.
      if (inserted_at_cancel < 0 && counter.Inserted >= 100000) {
        compilation_->CancelAdding();
        inserted_at_cancel = counter.Inserted;
      }
    };

    // A batch of 200,000 dropped paths (gone meanwhile: each becomes an empty folder).
    QStringList paths;
    for (int i = 0; i < 200000; ++i) paths.append(QString("/nonexistent-qvr/%1").arg(i));
    compilation_->BeginBatch();
    compilation_->AddPaths(paths, nullptr, 1000);
    // The cancel happens at exactly 100,000, and no insert follows it.
    QCOMPARE(inserted_at_cancel, 100000);
    QCOMPARE(counter.Inserted, inserted_at_cancel);
    // A cancel lasts until EndBatch, so even a single path added later in the same batch is
    // dropped.
    compilation_->AddQueuePath(Path("late.txt"), nullptr, 10);  // the rest of the batch adds nothing
    QCOMPARE(counter.Inserted, inserted_at_cancel);
    compilation_->EndBatch();
    compilation_->BeginBatch();
    // After a new BeginBatch the cancel no longer applies, and exactly one insert follows.
    compilation_->AddQueuePath(Path("next.txt"), nullptr, 10);  // the next batch starts afresh
    QCOMPARE(counter.Inserted, inserted_at_cancel + 1);
    compilation_->EndBatch();

    // A large folder added outside a batch, with a new compilation asked for meanwhile.
    compilation_->Clear();
    QDir(dir_.path()).mkpath("large");
    for (int i = 0; i < 2500; ++i) MakeFile(Path(QString("large/f%1").arg(i)), 0);
    counter.Inserted = 0;
    inserted_at_cancel = -1;
    bool cleared = false;
    // The first Pump call cancels and asks for a Clear once the compilation is idle. The check
    // inside the hook shows the idle callback does not run while the folder is still being filled.
    compilation_->Hooks().Pump = [&] {
      if (inserted_at_cancel >= 0) return;
      compilation_->CancelAdding();
      inserted_at_cancel = counter.Inserted;
      compilation_->WhenIdle([&] {
        compilation_->Clear();
        cleared = true;
      });
      QVERIFY(!cleared);  // not while the folder is being filled
    };
    compilation_->AddQueuePath(Path("large"));
    // 1001 is the folder's own insert plus its first 1,000 entries, the point at which Pump is
    // first called.
    QCOMPARE(inserted_at_cancel, 1001);  // the folder and its first 1,000 entries
    QCOMPARE(counter.Inserted, inserted_at_cancel);
    // By the time AddQueuePath returns, the idle callback has run and the tree is empty.
    QVERIFY(cleared);
    QVERIFY(compilation_->Empty());
    // Outside a batch the cancel does not outlast the addition, so a later file is accepted.
    compilation_->AddQueuePath(Path("large/f1"));
    QCOMPARE(compilation_->CountFileItems(), 1);
    compilation_->SetListener(nullptr);
  }

  void totalsFollowEveryChange() {
    QDir(dir_.path()).mkpath("totals/sub/deeper");
    for (const char* name : {"totals/one", "totals/sub/two", "totals/sub/deeper/three", "totals/sub/deeper/four"})
      MakeFile(Path(name));
    // Counts the nodes by walking the tree, so the kept totals can be compared with a fresh count
    // after each change.
    const auto walked = [this] {
      int files = 0, folders = 0;
      TCompilation::ForEach(compilation_->Root(), [&](const TQueueNode& node) {
        (node.Item.IsFolder ? folders : files)++;
        return true;
      });
      return QPair<int, int>(files, folders);
    };
    const auto totals = [this] { return QPair<int, int>(compilation_->CountFileItems(), compilation_->CountFolderItems()); };

    compilation_->BeginBatch();
    compilation_->AddQueuePath(Path("totals"));
    compilation_->EndBatch();
    compilation_->AddQueuePath("/nowhere/gone.txt", nullptr, 50);
    // Four files plus gone.txt make 5; "totals", "sub" and "deeper" make 3 folders.
    QCOMPARE(totals(), qMakePair(5, 3));
    QCOMPARE(totals(), walked());
    compilation_->BeginBatch();  // a new batch starts its counters again, not the totals
    compilation_->AddQueuePath("/nowhere/extra.txt", nullptr, 50);
    compilation_->EndBatch();
    // FileCount counts only the current batch, here 1, while CountFileItems keeps the total of 6.
    QCOMPARE(compilation_->FileCount, 1);
    QCOMPARE(totals(), qMakePair(6, 3));

    TQueueNode* top = Child(compilation_->Root(), "totals");
    TQueueNode* sub = Child(top, "sub");
    compilation_->MoveNodes({sub}, nullptr, TDropPosition::On);
    QCOMPARE(totals(), walked());
    compilation_->RemoveNode(sub);
    // Removing "sub" takes "deeper", "two", "three" and "four" with it: 6 - 3 = 3 files and 3 - 2
    // = 1 folder.
    QCOMPARE(totals(), qMakePair(3, 1));
    // EnsureItemInfo returning false removes the node whose source is missing, so the totals drop
    // to 2 files.
    QVERIFY(!compilation_->EnsureItemInfo(Child(compilation_->Root(), "gone.txt")));  // its source has gone
    QCOMPARE(totals(), qMakePair(2, 1));
    QCOMPARE(totals(), walked());

    // A loaded project brings its own totals.
    std::vector<std::unique_ptr<TQueueNode>> children;
    QVERIFY(DecodeTree(EncodeTree(compilation_->Root()), children));
    TCompilation loaded;
    // The counts of the loaded compilation come from the replaced children alone; it never saw an
    // addition.
    loaded.ReplaceChildren(std::move(children));
    QCOMPARE(loaded.CountFileItems(), 2);
    QCOMPARE(loaded.CountFolderItems(), 1);
    compilation_->Clear();
    QCOMPARE(totals(), qMakePair(0, 0));
  }

  void changedFlagFollowsTheUsersChanges() {
    BuildMoveFixture();
    // The fixture's additions already count as a change.
    QVERIFY(compilation_->Changed());
    TQueueNode* a = Child(compilation_->Root(), "A");
    // The order matters: "rename" and "move" use the same node pointer, "delete" removes the "C"
    // made by "new folder", and "clear" comes last because it empties the tree.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add", [&] { compilation_->AddQueuePath("/nowhere/f3", nullptr, 100); }},
        {"rename", [&] { compilation_->Rename(a, "A2"); }},
        {"move", [&] { compilation_->MoveNodes({a}, nullptr, TDropPosition::On); }},
        {"sort", [&] { compilation_->Sort(true); }},
        {"new folder", [&] { compilation_->CreateFolder(nullptr, "C", "folder", 45000); }},
        {"delete", [&] { compilation_->RemoveNode(Child(compilation_->Root(), "C")); }},
        {"clear", [&] { compilation_->Clear(); }},
    };
    for (const auto& [name, change] : changes) {
      compilation_->MarkUnchanged();
      change();
      QVERIFY2(compilation_->Changed(), name);
    }
    // Neither a refused name, clearing an empty tree nor a source found gone is a change.
    compilation_->AddQueuePath("/nowhere/f1", nullptr, 100);
    compilation_->MarkUnchanged();
    compilation_->AddQueuePath("/nowhere/f1", nullptr, 100);
    QCOMPARE(compilation_->Rename(compilation_->Root()->Children[0].get(), "x|y"), TNameResult::Invalid);
    // This removes the node whose source is missing without marking a change. The tree is then
    // empty, so the following Clear tests clearing an empty tree.
    QVERIFY(!compilation_->EnsureItemInfo(compilation_->Root()->Children[0].get()));
    QVERIFY(!compilation_->Changed());
    compilation_->Clear();
    QVERIFY(!compilation_->Changed());
  }

  void fileSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly 4 GiB") << qint64(4294967296LL) << true;
    QTest::newRow("5 GiB, in several extents") << qint64(5368709120LL) << true;
    // 8796093022208 is 2^43, the largest size accepted; one byte more is refused.
    QTest::newRow("all an image can address") << qint64(8796093022208LL) << true;
    QTest::newRow("one byte more") << qint64(8796093022209LL) << false;
  }
  void fileSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    const QString path = Path("big.iso");
    MakeFile(path, size);
    compilation_->AddQueuePath(path);  // size read from the file system
    // When the size is accepted, this second addition is a duplicate and is neither counted nor
    // logged. When it is refused, both additions log key 84 with the path.
    compilation_->AddQueuePath(path, nullptr, quint64(size));  // size given by the caller
    QCOMPARE(compilation_->CountFileItems(), accepted ? 1 : 0);
    if (accepted) {
      // TotalFileSize equals a single file's size, which confirms the duplicate was not counted
      // twice.
      QCOMPARE(compilation_->TotalFileSize(), quint64(size));
      QVERIFY(log_.empty());
    } else {
      QCOMPARE(log_.size(), size_t{2});
      QCOMPARE(log_[0].Key, 84);
      QCOMPARE(log_[0].Value, path);
    }
  }

  void fileParentMeansItsFolderAndDurationsComeFromTheHook() {
    // Returns 61.5 seconds for names ending ".mp3" and -1 for every other name, which the test
    // reads back as "no duration".
    compilation_->Hooks().GetAudioDuration = [](const QString& path) { return path.endsWith(".mp3") ? 61.5 : -1; };
    compilation_->Hooks().Refused = [] { return false; };
    TQueueNode* folder = nullptr;
    compilation_->CreateFolder(nullptr, "music", "folder", 45000, &folder);
    compilation_->AddQueuePath("/nowhere/song.mp3", folder, 5000);
    // The parent passed here is a file, so notes.txt goes into that file's folder "music", after
    // song.mp3.
    compilation_->AddQueuePath("/nowhere/notes.txt", Child(folder, "song.mp3"), 7000);
    QCOMPARE(Describe(compilation_->Root()), QString("music(song.mp3,notes.txt)"));
    QCOMPARE(compilation_->TotalDuration(), 61.5);
    QVERIFY(compilation_->HasAudio());
    QCOMPARE(Child(folder, "notes.txt")->Item.Duration, -1.0);
    // While the Refused hook returns true, additions are dropped without changing the count.
    compilation_->Hooks().Refused = [] { return true; };  // an operation runs
    compilation_->AddQueuePath("/nowhere/late.txt", nullptr, 10);
    QCOMPARE(compilation_->CountFileItems(), 2);
  }

  void dropOrder_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("one") << QStringList{"1"} << QStringList{"1"};
    // The first path goes to the end and the others keep their order; empty and single lists are
    // unchanged.
    QTest::newRow("three") << QStringList{"A", "B", "C"} << QStringList{"B", "C", "A"};
    QTest::newRow("five") << QStringList{"1", "2", "3", "4", "5"} << QStringList{"2", "3", "4", "5", "1"};
  }
  void dropOrder() {
    QFETCH(QStringList, paths);
    QFETCH(QStringList, expected);
    QCOMPARE(DropOrder(paths), expected);
  }

  void movePositions_data() {
    QTest::addColumn<QStringList>("moved");  // paths like "A/a1" or "f1"
    QTest::addColumn<QString>("target");     // empty: no target
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    const int above = int(TDropPosition::Above), on = int(TDropPosition::On), below = int(TDropPosition::Below);
    // Moving onto a folder makes the node its last child, even though A already has an "f1".
    QTest::newRow("on a folder: its last child, even with a clash")
        << QStringList{"f1"} << "A" << on << "A(a1,f1,f1),B(),f2";
    QTest::newRow("above a folder") << QStringList{"f2"} << "A" << above << "f2,A(a1,f1),B(),f1";
    QTest::newRow("below a folder") << QStringList{"f2"} << "A" << below << "A(a1,f1),f2,B(),f1";
    // Dropped onto a file, the node goes just before that file in the file's own folder: A,B,f1,f2
    // becomes A,B,f2,f1.
    QTest::newRow("onto a file: its previous sibling") << QStringList{"f2"} << "f1" << on << "A(a1,f1),B(),f2,f1";
    QTest::newRow("no target: top level") << QStringList{"A/a1"} << "" << on << "A(f1),B(),f1,f2,a1";
    QTest::newRow("several in tree order") << QStringList{"A/a1", "f2"} << "B" << on << "A(f1),B(a1,f2),f1";
    // A folder dropped onto one of its own children leaves the tree unchanged.
    QTest::newRow("a folder never into itself") << QStringList{"A"} << "A/a1" << on << "A(a1,f1),B(),f1,f2";
  }
  void movePositions() {
    QFETCH(QStringList, moved);
    QFETCH(QString, target);
    QFETCH(int, position);
    QFETCH(QString, expected);
    BuildMoveFixture();
    // Resolves a path one level at a time from the root with Child; every path used in the rows
    // must exist.
    const auto find = [this](const QString& path) {
      TQueueNode* node = compilation_->Root();
      for (const QString& part : path.split('/')) node = Child(node, part);
      return node;
    };
    std::vector<TQueueNode*> nodes;
    for (const QString& path : moved) nodes.push_back(find(path));
    compilation_->MoveNodes(nodes, target.isEmpty() ? nullptr : find(target), TDropPosition(position));
    QCOMPARE(Describe(compilation_->Root()), expected);
    // Rows and parents stay consistent after the move.
    bool consistent = true;
    TCompilation::ForEach(compilation_->Root(), [&](const TQueueNode& node) {
      // After a move, each node's Row must index itself in its parent's Children, so both rows and
      // parent links are checked.
      consistent = consistent && node.Parent->Children[node.Row].get() == &node;
      return true;
    });
    QVERIFY(consistent);
  }

  void renameRefusals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::newRow("vertical bar") << "x|y" << int(TNameResult::Invalid) << "f1";
    QTest::newRow("slash") << "x/y" << int(TNameResult::Invalid) << "f1";
    // Names are compared without regard to ASCII case, so even renaming f1 to "F1" is refused as
    // existing.
    QTest::newRow("sibling in another case") << "F2" << int(TNameResult::Exists) << "f1";
    QTest::newRow("itself in another case") << "F1" << int(TNameResult::Exists) << "f1";
    QTest::newRow("blank") << "   " << int(TNameResult::Blank) << "f1";
    // Two leading spaces, 110 letters and a trailing space become 110 letters after trimming, then
    // 106 after the length cut.
    QTest::newRow("trimmed and cut") << "  " + QString(110, 'r') + " " << int(TNameResult::Accepted)
                                     << QString(106, 'r');
    // Unlike additions, a rename keeps the semicolon.
    QTest::newRow("semicolon kept") << "a;b" << int(TNameResult::Accepted) << "a;b";
  }
  void renameRefusals() {
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(QString, name);
    BuildMoveFixture();
    TQueueNode* f1 = Child(compilation_->Root(), "f1");
    QCOMPARE(int(compilation_->Rename(f1, text)), result);
    // A refused rename leaves the old name in place.
    QCOMPARE(f1->Item.Name, name);
    // The old name is free again after a rename, the new one taken.
    if (result == int(TNameResult::Accepted)) {
      QVERIFY(!compilation_->ItemNameExists("f1", compilation_->Root()));
      // Upper-casing the new name shows that the lookup ignores case.
      QVERIFY(compilation_->ItemNameExists(name.toUpper(), compilation_->Root()));
    }
  }

  void createFolderRules_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("blank does nothing") << "  " << int(TNameResult::Blank);
    QTest::newRow("invalid") << "a<b" << int(TNameResult::Invalid);
    // "b;" becomes "b_" under the semicolon rule, which matches the existing "B_" regardless of
    // case.
    QTest::newRow("exists after the semicolon rule") << "b;" << int(TNameResult::Exists);
    QTest::newRow("new") << "C" << int(TNameResult::Accepted);
  }
  void createFolderRules() {
    QFETCH(QString, answer);
    QFETCH(int, result);
    compilation_->CreateFolder(nullptr, "B_", "folder", 45000);
    TQueueNode* created = nullptr;
    QCOMPARE(int(compilation_->CreateFolder(nullptr, answer, "folder", 45000, &created)), result);
    // The created node is passed back only when the name is accepted.
    QCOMPARE(created != nullptr, result == int(TNameResult::Accepted));
    if (created) {
      QCOMPARE(created->Item.Attributes, int(kAttrDirectory));
      // A folder made by hand has no source path and needs no lookup of its information.
      QVERIFY(created->Item.InfoLoaded && created->Item.SourcePath.isEmpty());
    }
  }

  void sortingPutsFoldersFirstWithAsciiFolding() {
    const auto add_file = [this](const char* name) {
      compilation_->AddQueuePath(QString("/nowhere/") + name, nullptr, 10);
      // Each file is the last top-level child right after its addition, and it is marked
      // InfoLoaded there.
      compilation_->Root()->Children.back()->Item.InfoLoaded = true;
    };
    add_file("beta");
    compilation_->CreateFolder(nullptr, "zeta", "folder", 1);
    add_file("_x");
    add_file("Alpha");
    compilation_->CreateFolder(nullptr, "Yak", "folder", 1);
    add_file("\xc3\xa4rger");  // no locale rules: above every ASCII letter
    compilation_->Sort(true);
    // Alpha, beta, _x is the order of letters compared as upper case: '_' (0x5F) lies after 'Z'
    // (0x5A) but before 'a' (0x61). The non-ASCII name comes after every ASCII one.
    QCOMPARE(Describe(compilation_->Root()), QString("Yak(),zeta(),Alpha,beta,_x,\u00e4rger"));
    compilation_->Sort(false);
    // Descending order reverses everything, folders included, so folders come last.
    QCOMPARE(Describe(compilation_->Root()), QString("\u00e4rger,_x,beta,Alpha,zeta(),Yak()"));
  }

  void oldDatesStayAndMissingSourcesGo() {
    const QString old_file = Path("old.txt");
    MakeFile(old_file);
    // 31536000 seconds is 365 days after the epoch.
    const struct timeval times[2] = {{31536000, 0}, {31536000, 0}};  // 1 January 1971
    QCOMPARE(utimes(QFile::encodeName(old_file).constData(), times), 0);
    compilation_->AddQueuePath(old_file);
    compilation_->AddQueuePath(Path("gone.txt"), nullptr, 100);
    TQueueNode* old_node = Child(compilation_->Root(), "old.txt");
    QVERIFY(compilation_->EnsureItemInfo(old_node));
    QCOMPARE(FormatItemDate(old_node->Item.Modified, "yyyy"), QString("1971"));
    // A regular file added from disk carries the archive attribute.
    QCOMPARE(old_node->Item.Attributes & kAttrArchive, int(kAttrArchive));
    QVERIFY(!compilation_->EnsureItemInfo(Child(compilation_->Root(), "gone.txt")));
    QCOMPARE(Describe(compilation_->Root()), QString("old.txt"));
  }

  void removeQueueItemMatchesNameOrPathIgnoringAsciiCase() {
    BuildMoveFixture();
    QVERIFY(compilation_->RemoveQueueItem("F2"));
    // A name matches "F2" and a source path matches "/NOWHERE/F1"; A's own "f1" has the same
    // source path but stays, because only the top level is searched.
    QVERIFY(compilation_->RemoveQueueItem("/NOWHERE/F1"));
    QVERIFY(!compilation_->RemoveQueueItem("a1"));  // only the top level
    QCOMPARE(Describe(compilation_->Root()), QString("A(a1,f1),B()"));
  }

  void formatSize_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bytes") << int(kUnitBytes) << quint64(1536) << "1,536 bytes";
    // 1025 bytes is just over one KB and is rounded up to 2 KB, not down to 1.
    QTest::newRow("KB rounded up") << int(kUnitKB) << quint64(1025) << "2 KB";
    QTest::newRow("MB") << int(kUnitMB) << quint64(1572864) << "1.50 MB";
    QTest::newRow("GB") << int(kUnitGB) << quint64(1073741824) << "1.00 GB";
    QTest::newRow("auto stays KB without decimals") << int(kUnitAuto) << quint64(1024) << "1 KB";
    QTest::newRow("auto zero") << int(kUnitAuto) << quint64(0) << "0 KB";
    // 1025 KB is above 1024 KB, so the automatic unit switches to MB: 1025 / 1024 shows as "1.00".
    QTest::newRow("auto just above 1024 KB") << int(kUnitAuto) << quint64(1025 * 1024) << "1.00 MB";
    // Exactly 1024 MB stays in MB, so a switch happens only above 1024, not at it.
    QTest::newRow("auto exactly 1024 MB") << int(kUnitAuto) << quint64(1073741824) << "1,024.00 MB";
    // 2199023255552 bytes is 2^41, which shows as 2.00 followed by a space and an empty unit name.
    QTest::newRow("auto beyond 1024 GB has no unit name") << int(kUnitAuto) << quint64(2199023255552ULL)
                                                          << "2.00 ";
  }
  void formatSize() {
    QFETCH(int, unit);
    QFETCH(quint64, bytes);
    QFETCH(QString, expected);
    // A fixed US English locale makes "," the thousands separator and "." the decimal point,
    // whatever the machine's locale.
    QCOMPARE(FormatSize(unit, 2, bytes, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
  }

  void attributeLetters_data() {
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("read-only") << 0x01 << "R";
    // 0x37 is the three low bits plus 0x30, and 0x30 alone gives "AD", so the letters always come
    // in the order R, H, S, A, D. In 0x48 none of those bits is set.
    QTest::newRow("all, directory last") << 0x37 << "RHSAD";
    QTest::newRow("archive directory") << 0x30 << "AD";
    QTest::newRow("other bits ignored") << 0x48 << "";
  }
  void attributeLetters() {
    QFETCH(int, attributes);
    QFETCH(QString, expected);
    QCOMPARE(AttributeLetters(attributes), expected);
  }

  void durationParts() {
    const TDurationParts p = DurationPartsOf(150.5);
    // 150.5 / 60 is 2.508, which rounds to 3 total minutes.
    QCOMPARE(p.TotalMinutes, 3);  // 2.508 rounded
    QCOMPARE(p.TotalSeconds, 150);  // half to even
    QCOMPARE(p.Minutes, 2);
    QCOMPARE(p.Seconds, 30);
    QCOMPARE(p.MSeconds, 500);
    // 3725.9 seconds is 1 hour, 2 minutes and 5.9 seconds. It shows as 05 seconds, so the fraction
    // is dropped, not rounded.
    QCOMPARE(FormatDurationColumn(3725.9), QString("1.02.05"));
  }

  void discSpaceFamilies_data() {
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("color");
    QTest::addColumn<int>("percent");
    const double gb = 1024;
    QTest::newRow("650 MB data CD green") << 650.0 << 0.0 << int(kFamilyDataCD) << int(TSpaceColor::Green) << 92;
    QTest::newRow("680 MB data CD yellow") << 680.0 << 0.0 << int(kFamilyDataCD) << int(TSpaceColor::Yellow) << 97;
    QTest::newRow("701 MB data CD red") << 701.0 << 0.0 << int(kFamilyDataCD) << int(TSpaceColor::Red) << 100;
    QTest::newRow("4.0 GB DVD yellow") << 4.0 * gb << 0.0 << int(kFamilyDVD) << int(TSpaceColor::Yellow) << 91;
    QTest::newRow("13 GB HD DVD yellow") << 13.0 * gb << 0.0 << int(kFamilyHDDVD) << int(TSpaceColor::Yellow) << 92;
    QTest::newRow("8 GB DVD DL red") << 8.0 * gb << 0.0 << int(kFamilyDVDDL) << int(TSpaceColor::Red) << 100;
    QTest::newRow("20 GB Blu-ray green") << 20.0 * gb << 0.0 << int(kFamilyBluRay) << int(TSpaceColor::Green) << 85;
    QTest::newRow("60 min audio CD green") << 0.0 << 60.0 << int(kFamilyAudioCD) << int(TSpaceColor::Green) << 75;
    QTest::newRow("81 min audio CD red") << 0.0 << 81.0 << int(kFamilyAudioCD) << int(TSpaceColor::Red) << 101;
  }
  void discSpaceFamilies() {
    QFETCH(double, megabytes);
    QFETCH(double, minutes);
    QFETCH(int, family);
    QFETCH(int, color);
    QFETCH(int, percent);
    const TSpaceTexts texts = KeyAndLines;
    // The minutes are passed as seconds and the megabytes as bytes. The file and folder numbers
    // are 0, and the code filter and current disc are left empty.
    const TDiscSpaceView view = ComputeDiscSpace(minutes * 60, quint64(megabytes * 1048576), 0, 0, {}, {}, texts);
    QCOMPARE(int(view.Families[family].Color), color);
    QCOMPARE(view.Families[family].Percent, percent);
    QVERIFY(view.Families[family].PercentHtml.endsWith(QString("=%1").arg(percent)));
    // TotalAudio carries key 4 exactly when there is audio time.
    QCOMPARE(view.TotalAudio.startsWith("4|"), minutes != 0);  // the red minutes text
  }

  void discSpaceCurrentDisc_data() {
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<double>("freeMegabytes");
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("hintStart");
    QTest::newRow("no medium") << false << false << 0.0 << 10.0 << int(TSpaceColor::Grey) << "24|";
    QTest::newRow("not writable") << true << false << 700.0 << 10.0 << int(TSpaceColor::Grey) << "22|";
    QTest::newRow("no free sectors") << true << true << 0.0 << 10.0 << int(TSpaceColor::Grey) << "22|";
    QTest::newRow("larger than the free space") << true << true << 700.0 << 701.0 << int(TSpaceColor::Red) << "CD-R";
    QTest::newRow("above 90 percent") << true << true << 700.0 << 650.0 << int(TSpaceColor::Yellow) << "CD-R";
    QTest::newRow("plenty of room") << true << true << 700.0 << 300.0 << int(TSpaceColor::Green) << "CD-R";
  }
  void discSpaceCurrentDisc() {
    QFETCH(bool, ready);
    QFETCH(bool, writable);
    QFETCH(double, freeMegabytes);
    QFETCH(double, megabytes);
    QFETCH(int, color);
    QFETCH(QString, hintStart);
    const TSpaceTexts texts = KeyAndLines;
    // The free space is given in units of which 512 make a megabyte. In the 1,024 MB test, 2295104
    // / 512 = 4482.6.
    TCurrentDisc disc{ready, writable, quint32(freeMegabytes * 512), "CD-R"};
    const TDiscSpaceView view = ComputeDiscSpace(0, quint64(megabytes * 1048576), 0, 0, {}, disc, texts);
    QCOMPARE(int(view.Current.Color), color);
    QVERIFY2(view.CurrentHint.startsWith(hintStart), qPrintable(view.CurrentHint));
    QCOMPARE(view.CurrentSmallFont, !ready);
    // Without a medium the percent shows key 25 with no lines, in the small font.
    if (!ready) QCOMPARE(view.Current.PercentHtml, QString("25|"));
  }

  void discSpaceExactly1024MegabytesUsesGigabytes() {
    const TSpaceTexts texts = KeyAndLines;
    // 4482.6 / 1024 is 4.377, which the hint shows as 4.38 GB.
    TCurrentDisc disc{true, true, 2295104, "DVD+R"};  // 4482.6 MB free
    // A DVD-only recorder: no CD family, so no audio line figures.
    const TDiscSpaceView view = ComputeDiscSpace(0, 1073741824ULL, 3, 1, [](int code) { return code == 26; }, disc, texts);
    QCOMPARE(view.TotalData, QString("2|<#GB>=1"));
    QCOMPARE(view.CurrentHint.split("\r\n"),
             QStringList({"DVD+R", "16|<#percent_data>=22", "18|<#GB>=1.00|<#current_GB>=4.38", "21|"}));
    QVERIFY(!view.Families[kFamilyDataCD].Visible);
    QVERIFY(view.Families[kFamilyDVD].Visible);
    // The third argument is the file count, shown through key 5.
    QCOMPARE(view.Files, QString("5|<#files>=3"));
  }

  void projectRoundTrip() {
    compilation_->Hooks().GetAudioDuration = [](const QString& path) { return path.endsWith(".wav") ? 185.25 : -1; };
    TQueueNode* folder = nullptr;
    compilation_->CreateFolder(nullptr, "Songs \u00e9t\u00e9", "folder", 45000.5, &folder);
    compilation_->AddQueuePath("/music/track one.wav", folder, 32000000);
    // A size above 32 bits, checked again in the total after loading.
    compilation_->AddQueuePath("/data/big.iso", nullptr, 4294967296ULL);
    // Icons set before saving are expected to be loaded again after opening.
    folder->Children[0]->Item.IconsLoaded = true;
    folder->Children[0]->Item.ImageIndex = 12;
    const QString path = Path("round.qvr");
    // Saving leaves no ".saving" file behind once it returns true.
    QVERIFY(SaveProjectFile(path, compilation_->Root(), "Backup 2026"));
    QVERIFY(!QFile::exists(path + ".saving"));

    TProjectContents contents;
    QVERIFY(LoadProjectFile(path, contents));
    QCOMPARE(contents.VolumeName.value_or("<none>"), QString("Backup 2026"));
    std::vector<std::unique_ptr<TQueueNode>> children;
    QVERIFY(DecodeTree(contents.Tree.value(), children));
    TCompilation loaded;
    // The loaded compilation has no duration hook, so its 185.25 seconds must come from the
    // project file.
    loaded.ReplaceChildren(std::move(children));
    QCOMPARE(Describe(loaded.Root()), QString("Songs \u00e9t\u00e9(track one.wav),big.iso"));
    const TQueueItem& track = loaded.Root()->Children[0]->Children[0]->Item;
    QCOMPARE(track.SourcePath, QString("/music/track one.wav"));
    QCOMPARE(track.Size, quint64(32000000));
    QCOMPARE(track.Duration, 185.25);
    QVERIFY(track.IsAudio);
    QVERIFY(!track.IconsLoaded);  // icons are looked up again
    // The fraction of Modified survives the round trip.
    QCOMPARE(loaded.Root()->Children[0]->Item.Modified, 45000.5);
    QVERIFY(loaded.Root()->Children[0]->Item.InfoLoaded);
    QCOMPARE(loaded.TotalFileSize(), quint64(32000000) + 4294967296ULL);
    QCOMPARE(loaded.Root()->Children[1]->Item.Duration, -1.0);
    // Only the ASCII letters are upper-cased in this lookup, yet the folder is still found, so its
    // accented letters match as they are.
    QVERIFY(loaded.ItemNameExists("SONGS \u00e9t\u00e9", loaded.Root()));
  }

  void damagedProjectsAreRefused() {
    const QString text_file = Path("notes.qvr");
    QFile file(text_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not a project");
    file.close();
    TProjectContents contents;
    QVERIFY(!LoadProjectFile(text_file, contents));
    QVERIFY(!LoadProjectFile(Path("missing.qvr"), contents));

    compilation_->AddQueuePath("/a/b.txt", nullptr, 10);
    const QByteArray stream = EncodeTree(compilation_->Root());
    std::vector<std::unique_ptr<TQueueNode>> children;
    // A stream cut to nothing, to 8 bytes or by its last byte is refused, and each refusal leaves
    // children empty.
    for (qsizetype cut : {qsizetype(0), qsizetype(8), stream.size() - 1}) {
      QVERIFY(!DecodeTree(stream.left(cut), children));
      QVERIFY(children.empty());
    }
    QByteArray huge_count = stream;
    // Setting bytes 8 and 9 to 0xFF makes the decoder refuse the stream.
    huge_count[8] = char(0xFF);
    huge_count[9] = char(0xFF);
    QVERIFY(!DecodeTree(huge_count, children));
    // The intact stream still decodes after the failed attempts, with the same children vector.
    QVERIFY(DecodeTree(stream, children));
  }

  void openingAProjectSaysWhyItFailed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "absent.qvr" << int(TProjectError::Missing);
    QTest::newRow("a folder") << "folder.qvr" << int(TProjectError::Unreadable);
    QTest::newRow("a text file") << "text.qvr" << int(TProjectError::NotAProject);
    QTest::newRow("an empty file") << "empty.qvr" << int(TProjectError::NotAProject);
    QTest::newRow("a database of something else") << "other.qvr" << int(TProjectError::NotAProject);
    QTest::newRow("a damaged tree") << "badtree.qvr" << int(TProjectError::Damaged);
    QTest::newRow("a project") << "good.qvr" << int(TProjectError::None);
  }

  void openingAProjectSaysWhyItFailed() {
    QFETCH(QString, name);
    QFETCH(int, error);
    const QString path = Path("open/" + name);
    // A directory with a project name, which should be reported as unreadable.
    QDir(dir_.path()).mkpath("open/folder.qvr");
    const auto write = [](const QString& file, const QByteArray& bytes) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(bytes);
    };
    // Every row writes all the files again into the shared dir_, so the file under test is
    // prepared regardless of earlier rows.
    write(Path("open/text.qvr"), "this is not a project");
    write(Path("open/empty.qvr"), "");
    compilation_->AddQueuePath("/a/b.txt", nullptr, 10);
    QVERIFY(SaveProjectFile(Path("open/good.qvr"), compilation_->Root(), "Vol"));
    QVERIFY(SaveProjectFile(Path("open/other.qvr"), compilation_->Root(), "Vol"));
    QVERIFY(SaveProjectFile(Path("open/badtree.qvr"), compilation_->Root(), "Vol"));
    {
      // Same table, another table name or a tree cut short.
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(Path("open/other.qvr")).constData(), &db), SQLITE_OK);
      // Renaming the table leaves a valid database that is no longer a project.
      sqlite3_exec(db, "ALTER TABLE ProjectTable RENAME TO Other", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      QCOMPARE(sqlite3_open(QFile::encodeName(Path("open/badtree.qvr")).constData(), &db), SQLITE_OK);
      // Cutting column A of the row where C = 1 to 20 bytes leaves a project whose tree cannot be
      // decoded.
      sqlite3_exec(db, "UPDATE ProjectTable SET A = substr(A, 1, 20) WHERE C = 1", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }

    TOpenedProject project;
    QString reason;
    QCOMPARE(int(OpenProjectFile(path, project, &reason)), error);
    if (error == int(TProjectError::None)) {
      // The saved tree has one top-level node, b.txt.
      QCOMPARE(project.Tree.value().size(), size_t(1));
      QCOMPARE(project.VolumeName.value_or(""), QString("Vol"));
    } else {
      // On any failure, neither the tree nor the volume name is filled in.
      QVERIFY(!project.Tree && !project.VolumeName);
    }
    if (error == int(TProjectError::Unreadable)) QCOMPARE(reason, QString("Is a directory"));
  }
};

// Runs the tests without a GUI application object; the moc include is needed because the class
// with Q_OBJECT lives in this .cpp file.
QTEST_GUILESS_MAIN(CompilationTest)
#include "compilation_test.moc"
