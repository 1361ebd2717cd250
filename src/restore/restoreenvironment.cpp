/*
 * Supplies the default entry writer and the password lookup that a restore uses unless a test
 * replaces them.
 */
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

std::optional<QString> Environment::archivePassword(const FlowContext &ctx, QString *error) const
{
    // A set emailPassword takes precedence over the settings file and cannot report an error.
    if (emailPassword)
        return emailPassword();
    return Settings::readZipPassword(ctx.settings, error);
}

} // namespace Restore
