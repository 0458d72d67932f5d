#pragma once
// Source files made by the window tests themselves.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdint>

// Writes `bytes` to `path`, making its folders; the path, or an empty text
// when the file could not be written (the test then fails on the missing file).
inline QString WriteTestFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// Bytes that no compression or file system finds trivial, the same for the same seed.
inline QByteArray NoiseBytes(int size, std::uint32_t seed) {
  QByteArray data(size, Qt::Uninitialized);
  for (char& c : data) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    c = static_cast<char>(seed);
  }
  return data;
}
