#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

// The frame of the programs that draw the README's pictures: the settings
// store in a temporary folder (WindowTestEnvironment), the application, and
// the PNG named by the program's one argument.
namespace ScreenshotProgram {

// Draws the picture, with folder (a temporary folder) for the files it
// needs; a null pixmap, after a line on standard error, when it cannot.
using Draw = std::function<QPixmap(const QString& folder)>;

// The program's main: 0 when the picture is written, 1 when draw or the
// write failed, 2 for another command line than OUTPUT.png.
int run(int argc, char** argv, const Draw& draw);

} // namespace ScreenshotProgram
