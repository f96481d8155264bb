/*
 * The constructor only passes the parent on to QObject.
 */
#include "ProbePlugin.h"

ProbePlugin::ProbePlugin(QObject* parent) : QObject(parent)
{
}
