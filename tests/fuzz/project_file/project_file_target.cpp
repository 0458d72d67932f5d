#include <cstring>

#include "../fuzz_targets.h"
#include "../input_files.h"
#include "compilation/project_file.h"

namespace qvr::fuzz {

namespace {

// A tree that decodes must encode to a stream that decodes to the same tree.
void CheckRoundTrip(std::vector<std::unique_ptr<app::TQueueNode>> children) {
  app::TQueueNode root;
  root.Children = std::move(children);
  const QByteArray once = app::EncodeTree(&root);
  std::vector<std::unique_ptr<app::TQueueNode>> again;
  if (!app::DecodeTree(once, again)) __builtin_trap();
  root.Children = std::move(again);
  if (app::EncodeTree(&root) != once) __builtin_trap();
}

}  // namespace

int ProjectFile(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static const char kDatabase[] = "SQLite format 3";
  if (size >= sizeof(kDatabase) && std::memcmp(data, kDatabase, sizeof(kDatabase)) == 0) {
    // A whole project file: the database and the tree inside it.
    const std::string path = WriteInput("project.qvr", data, size);
    app::TOpenedProject project;
    if (app::OpenProjectFile(QString::fromStdString(path), project) == app::TProjectError::None && project.Tree)
      CheckRoundTrip(std::move(*project.Tree));
    return 0;
  }
  // The tree stream alone, which is where the program's own decoding lives.
  std::vector<std::unique_ptr<app::TQueueNode>> children;
  if (app::DecodeTree(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), children))
    CheckRoundTrip(std::move(children));
  return 0;
}

}  // namespace qvr::fuzz
