/*
 * Version strings; Complete repeats the three parts and must change with them.
 */
#include "AppVersion.h"

namespace AppVersion {
const QString Major = QStringLiteral("2010");
const QString Minor = QStringLiteral("02");
const QString Patch = QStringLiteral("11");
const QString Complete = QStringLiteral("2010.02.11");
}
