#pragma once

#include <QObject>

// A real Qt plug-in that the start-up tests put into the plug-in folders.
// Loading it is all the application does; it does nothing itself.
class ProbePlugin final : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tarnwellsoftware.Varnix.ProbePlugin")

public:
    explicit ProbePlugin(QObject* parent = nullptr);
};
