#include "qvr/data/drive_facts.h"

namespace qvr::data {

TDriveFacts DriveFactsOf(const TSCSIDevice& d) {
  TDriveFacts f;
  for (int i = 0; i < d.DeviceCount && i < kDeviceSlots; ++i) {
    const TDeviceSlot& slot = d.Slots[static_cast<std::size_t>(i)];
    f.drives.push_back({slot.DriveLetter, slot.Description, slot.Node});
  }
  f.selected = d.SelectedSlot < static_cast<int>(f.drives.size()) ? d.SelectedSlot : -1;
  f.pass_through = d.UsePassThrough;
  f.vendor = d.Vendor;
  f.product = d.Product;
  f.revision = d.Revision;
  f.capabilities = d.Caps;
  f.max_read_speed = d.MaxReadSpeed;
  f.current_read_speed = d.CurrentReadSpeed;
  f.max_write_speed = d.MaxWriteSpeed;
  f.current_write_speed = d.CurrentWriteSpeed;
  f.default_max_read_speed = d.DefaultMaxReadSpeed;
  f.default_max_write_speed = d.DefaultMaxWriteSpeed;
  f.buffer_kb = d.BufferSizeKB;
  f.media_type = d.MediaType;
  // READ DISC INFORMATION clears the record before it reads, and an answer
  // always gives its length: a zero length means no disc information.
  if ((d.DiscInfo[0] | d.DiscInfo[1]) != 0) f.disc_status = d.DiscInfo[2] & 0x03;
  f.last_sense = d.LastSense.load();
  return f;
}

}  // namespace qvr::data
