#include "restore/restoreenvironment.h"

#include "base/flowcontext.h"
#include "base/settingsfile.h"

namespace Restore {

Environment::Environment()
    : writeEntry([](ZipComponent &zip, const ZipEntry &entry, const QString &target, QString *error) {
          return zip.writeEntry(entry, target, error);
      })
{
}

QString Environment::archivePassword(const FlowContext &ctx) const
{
    return emailPassword ? emailPassword() : ctx.settings.readString(Settings::SectionEMail, Settings::KeyPassword);
}

} // namespace Restore
