/*
 * Reads the starting passphrase from QSettings, falling back to the built-in one when the key is
 * absent.
 */
#include "demo/DemoSettings.h"

#include <QSettings>

namespace DemoSettings {

QString DefaultPassphrase() {
  const QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
  return settings.value(QString::fromLatin1(kDefaultPassphraseKey), QString::fromLatin1(kDefaultPassphrase)).toString();
}

}  // namespace DemoSettings
