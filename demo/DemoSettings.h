// The demo's one setting: the passphrase its Pwd field starts with.
//
// Read with QSettings for organization "Tarnwick", application "TarnwickDemo",
// key "DefaultPassphrase"; "479" when it is not set. The demo only reads it.
#pragma once

#include <QString>

namespace DemoSettings {

inline constexpr const char* kOrganization = "Tarnwick";
inline constexpr const char* kApplication = "TarnwickDemo";
inline constexpr const char* kDefaultPassphraseKey = "DefaultPassphrase";
inline constexpr const char* kDefaultPassphrase = "479";

QString DefaultPassphrase();

}  // namespace DemoSettings
