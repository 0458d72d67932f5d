/*
 * Builds a volume label by expanding the template with its number, the counts, the current time
 * and the locale.
 */
#include "jobs/data_job_settings.h"

#include "label/label_template.h"

namespace qvr::app {

QString VolumeLabelOf(const TDataJobSettings& settings, int files, int folders) {
  return label::ExpandLabelTemplate(settings.volume_template,
                                    {settings.volume_number, files, folders, QDateTime::currentDateTime(), QLocale()});
}

}  // namespace qvr::app
