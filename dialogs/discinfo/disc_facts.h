#pragma once
// What the disc windows show about the disc in the selected drive. The
// program reads it from the data engine; tests hand in their own.

#include <cstdint>
#include <functional>

struct TDiscFacts {
  bool Ready = false;  // the drive reports a medium
  int MediumCode = 0;  // 0 when there is none or it is not recognised
  bool Erasable = false;
  uint32_t FreeBlocks = 0;  // sectors of 2048 bytes
  uint32_t Capacity = 0;
  int Sessions = 0;
};
using TDiscFactsReader = std::function<TDiscFacts()>;

class QString;
// "12.34 MByte" for a number of 2048-byte sectors.
QString FormatDiscMBytes(uint64_t sectors);
