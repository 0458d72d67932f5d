#include "drive/medium_watcher.h"

#include <libudev.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cstring>

#include "app_log.h"
#include "media/medium_names.h"
#include "drive/DrivePanel.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/mmc_commands.h"

namespace qvr::app {

struct TMediumWatcher::Udev {
  struct udev* context = nullptr;
  struct udev_monitor* monitor = nullptr;
  ~Udev() {
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  }
};

TMediumWatcher::TMediumWatcher(TDrivePanel& panel, std::function<bool()> job_running, QObject* parent)
    : QObject(parent), panel_(panel), job_running_(std::move(job_running)) {
  TimerPoll = new QTimer(this);
  TimerPoll->setObjectName(QStringLiteral("TimerMediumPoll"));
  TimerPoll->setInterval(2000);
  connect(TimerPoll, &QTimer::timeout, this, [this] { Poll(); });
  udev_ = std::make_unique<Udev>();
  // Without a running udev daemon the monitor can be made but never hears of
  // a medium change (containers, rescue systems, the test rig's guest): poll.
  if (::access("/run/udev/control", F_OK) != 0) return;
  udev_->context = udev_new();
  if (udev_->context) udev_->monitor = udev_monitor_new_from_netlink(udev_->context, "udev");
  if (udev_->monitor && udev_monitor_filter_add_match_subsystem_devtype(udev_->monitor, "block", "disk") == 0 &&
      udev_monitor_enable_receiving(udev_->monitor) == 0) {
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(udev_->monitor), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TMediumWatcher::UdevEvent);
  }
}

TMediumWatcher::~TMediumWatcher() = default;

namespace {
// The node of the selected drive; empty for drives without one.
std::string SelectedNode(data::TDiscBurner* burner) {
  if (!burner) return {};
  const data::TSCSIDevice& d = burner->Device();
  if (d.SelectedSlot < 0 || d.SelectedSlot >= static_cast<int>(d.Slots.size())) return {};
  return d.Slots[static_cast<std::size_t>(d.SelectedSlot)].Node;
}
}  // namespace

void TMediumWatcher::Start() {
  have_signature_ = false;
  // Drives udev reports need no polling.
  if (SelectedNode(panel_.Burner()).empty() || !notifier_) {
    TimerPoll->start();
  } else {
    TimerPoll->stop();
  }
}

bool TMediumWatcher::DriveBusy() const {
  data::TDiscBurner* burner = panel_.Burner();
  return !burner || burner->GetComponentStatus() != 0 || job_running_();
}

void TMediumWatcher::UdevEvent() {
  struct udev_device* device = udev_monitor_receive_device(udev_->monitor);
  if (!device) return;
  const char* node = udev_device_get_devnode(device);
  const char* change = udev_device_get_property_value(device, "DISK_MEDIA_CHANGE");
  const bool ours = node && SelectedNode(panel_.Burner()) == node;
  udev_device_unref(device);
  if (ours && change && std::strcmp(change, "1") == 0 && !DriveBusy()) panel_.MediumChanged();
}

bool TMediumWatcher::Poll() {
  if (DriveBusy()) {
    have_signature_ = false;
    return false;
  }
  data::TDiscBurner* burner = panel_.Burner();
  data::TSCSIDevice& d = burner->Device();
  if (d.SelectedSlot < 0) return false;
  // GET EVENT STATUS NOTIFICATION, polled, media class.
  const uint8_t cdb[10] = {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0};
  uint8_t answer[8] = {};
  bool changed = data::ExecuteCdb(d, cdb, 10, data::DataDirection::In, answer, sizeof answer) &&
                 (answer[2] & 0x07) == 4 && (answer[4] & 0x0F) != 0;
  // A disc written by another program brings no event; its free space tells.
  const bool ready = burner->IsUnitReady();
  const uint64_t signature = ready ? (uint64_t{burner->GetMediaType()} << 32 | burner->GetFreeBlocks()) : 0;
  const bool first = !have_signature_;
  if (!first && signature != signature_) changed = true;
  signature_ = signature;
  have_signature_ = true;
  // What the drive holds when watching (re)starts and after each change, for
  // whoever follows a drive without udev.
  if (first || changed) {
    const std::string node = SelectedNode(burner);
    qCInfo(lcApp).noquote() << (changed ? "medium change polled on" : "medium polled on")
                            << QString::fromStdString(node.empty() ? "the drive" : node) << "-"
                            << (ready ? QStringLiteral("%1, %2 blocks free")
                                            .arg(MediumName(burner->GetMediaType()))
                                            .arg(burner->GetFreeBlocks())
                                      : QStringLiteral("no disc"));
  }
  if (changed) panel_.MediumChanged();
  return changed;
}

}  // namespace qvr::app
