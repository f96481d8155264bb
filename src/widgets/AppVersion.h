#pragma once

#include <QString>

// The application's version, as text constants initialised before main runs.
namespace AppVersion {
extern const QString Complete;
extern const QString Major;
extern const QString Minor;
extern const QString Patch;
} // namespace AppVersion
