#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder holding the input image that a window test
// opens: cells.tif, 48 x 32 pixels, the two regions of
// WindowFixtures::twoRegionImage. Made anew for each test, so that the
// names a test saves never meet another test's files.
class InputFolder final
{
public:
    InputFolder();

    // The folder was made and the image written.
    bool isValid() const { return m_valid; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The path of cells.tif.
    QString input() const { return path(QStringLiteral("cells.tif")); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
