#pragma once

#include "app/Varnix.h"

// The main window as start-up creates it: the Varnix window, which can also
// open the file named on the command line. It adds no meta-object of its
// own, so it is a Varnix to Qt as well (class name, qobject_cast).
class StartupWindow final : public Varnix
{
public:
    StartupWindow();

    // Opens file as the input image, as File > Open does with the file its
    // dialog gave: the same status-bar message when it fails, the same
    // recent-file entry when it opens. Nothing for "".
    void openFromCommandLine(const QString& file);
};
