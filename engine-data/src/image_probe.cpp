/*
 * Sorts a file into ISO 9660, UDF, empty, unreadable or not an image by reading whole sectors 16
 * to 31 and matching the 5-byte standard identifier at byte 1. The scan stops at the first match
 * or short read.
 */
#include "qvr/data/image_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "qvr/data/byte_fields.h"

namespace qvr::data {

ImageFileKind ProbeImageFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ImageFileKind::Unreadable;
  ImageFileKind kind = ImageFileKind::NotAnImage;
  uint8_t sector[kSectorBytes];
  bool any = false;
  // The first volume descriptor is at sector 16; a UDF recognition sequence
  // (BEA01, NSR02/NSR03, TEA01) may follow ISO 9660 descriptors.
  for (uint32_t s = 16; s < 32 && kind == ImageFileKind::NotAnImage; ++s) {
    const ssize_t got = ::pread(fd, sector, kSectorBytes, static_cast<off_t>(s) * kSectorBytes);
    if (got != static_cast<ssize_t>(kSectorBytes)) break;
    any = true;
    // Since the loop ends at the first match, an image that has an ISO primary descriptor at 16
    // and UDF descriptors after it reports Iso9660.
    if (std::memcmp(sector + 1, "CD001", 5) == 0) kind = ImageFileKind::Iso9660;
    if (std::memcmp(sector + 1, "NSR02", 5) == 0 || std::memcmp(sector + 1, "NSR03", 5) == 0)
      kind = ImageFileKind::Udf;
  }
  // No whole sector was read. A read of 0 bytes at offset 0 means the file is empty, and anything
  // shorter than 17 sectors stays NotAnImage.
  if (!any) {
    char byte = 0;
    if (::pread(fd, &byte, 1, 0) == 0) kind = ImageFileKind::Empty;
  }
  ::close(fd);
  return kind;
}

const char* ImageFileKindName(ImageFileKind kind) {
  switch (kind) {
    case ImageFileKind::Iso9660: return "ISO 9660";
    case ImageFileKind::Udf: return "UDF";
    case ImageFileKind::Empty: return "empty";
    case ImageFileKind::Unreadable: return "unreadable";
    case ImageFileKind::NotAnImage: break;
  }
  return "not an image";
}

}  // namespace qvr::data
