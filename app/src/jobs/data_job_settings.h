#pragma once
// The settings of one data job (burn, image build, image burn, erase), taken
// from the configuration in one place when the job starts. The job lays out
// and writes its image with these alone, so a setting changed meanwhile
// cannot reach half of a job.

#include <QString>

namespace qvr::app {

struct TDataJobSettings {
  bool joliet = true;          // 1.1
  bool rock_ridge = true;      // 1.42
  int write_speed_x = 0;       // 5.2; 0 = fastest
  bool close_disc = true;      // 5.3
  int cache_mib = 32;          // 1.5; at least 16 is used
  bool burn_proof = true;      // 1.0
  bool quick_erase = true;     // 1.12
  bool eject_after = false;    // 1.7: the progress display's eject box
  bool verify_after = false;   // 1.6: its verification box
  QString volume_template;     // the volume name box, or the configured template when it is blank
  int volume_number = 1;       // 1.14: the template's <#increment>
  QString drive_name;          // 1.4, as the drive list shows it
};

// The volume label of a job's disc or image, from its template with the
// tree's `files` and `folders` as they are once it has been handed over.
QString VolumeLabelOf(const TDataJobSettings& settings, int files, int folders);

}  // namespace qvr::app
