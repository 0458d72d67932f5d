#pragma once
// WAVE files made by the window tests themselves (no recordings are shipped).

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <cstring>

// A 16-bit stereo WAVE file of `seconds` of a tone at `rate` Hz; a title, when
// given, goes into a LIST/INFO chunk as a tagger writes it.
inline void WriteWave(const QString& path, double seconds, double hz, quint32 rate = 44100, const QByteArray& title = {}) {
  const quint32 frames = static_cast<quint32>(seconds * rate);
  QByteArray info;
  if (!title.isEmpty()) {
    QByteArray name = title + '\0';
    if (name.size() % 2) name += '\0';
    QDataStream tag(&info, QIODevice::WriteOnly);
    tag.setByteOrder(QDataStream::LittleEndian);
    tag.writeRawData("LIST", 4);
    tag << quint32(4 + 8 + name.size());
    tag.writeRawData("INFOINAM", 8);
    tag << quint32(name.size());
    tag.writeRawData(name.constData(), name.size());
  }
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + info.size() + frames * 4);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4) << quint16(16);
  out.writeRawData(info.constData(), info.size());
  out.writeRawData("data", 4);
  out << quint32(frames * 4);
  QByteArray pcm(static_cast<qsizetype>(frames) * 4, Qt::Uninitialized);
  for (quint32 i = 0; i < frames; ++i) {
    const auto v = qToLittleEndian(static_cast<qint16>(8000 * std::sin(2 * M_PI * hz * i / rate)));
    std::memcpy(pcm.data() + i * 4, &v, 2);
    std::memcpy(pcm.data() + i * 4 + 2, &v, 2);
  }
  out.writeRawData(pcm.constData(), pcm.size());
}

