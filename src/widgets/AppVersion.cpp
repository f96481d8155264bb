/*
 * Wraps the version macros in QStringLiteral, so each must expand to a string literal, not a
 * number.
 */
#include "widgets/AppVersion.h"

#include "version/VarnixVersion.h"

namespace AppVersion {
const QString Major = QStringLiteral(VARNIX_VERSION_MAJOR);
const QString Minor = QStringLiteral(VARNIX_VERSION_MINOR);
const QString Patch = QStringLiteral(VARNIX_VERSION_PATCH);
const QString Complete = QStringLiteral(VARNIX_VERSION);
} // namespace AppVersion
