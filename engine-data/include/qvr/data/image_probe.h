#pragma once
// Tells an image file from other files before it is burned: a disc image
// carries an ISO 9660 volume descriptor or a UDF volume recognition sequence
// in the sectors from 16 on.

#include <string>

namespace qvr::data {

enum class ImageFileKind { Unreadable, Empty, NotAnImage, Iso9660, Udf };

ImageFileKind ProbeImageFile(const std::string& path);

// "ISO 9660", "UDF", ... for messages.
const char* ImageFileKindName(ImageFileKind kind);

}  // namespace qvr::data
