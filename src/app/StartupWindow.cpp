/*
 * Creates the main window without a parent and hands the command-line file to _openFile().
 */
#include "app/StartupWindow.h"

StartupWindow::StartupWindow() : Varnix(nullptr)
{
}

void StartupWindow::openFromCommandLine(const QString& file)
{
    QString path = file;
    _openFile(path);
}
