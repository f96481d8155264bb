#pragma once

#include "imageio/ImageSizeBudget.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// The input files of the robustness tables: the broken, hostile and odd
// files a user may be given, and the valid variants that must all open with
// the same pixels. Generated, small, written into a folder of the test.
namespace InputFixtures {

// The size and gray bytes that every valid variant gives but the 1-bit one
// (which gives their lowest bit).
QSize referenceSize();
QByteArray referenceGray();

// Writes every fixture into folder, which must exist; false when one could
// not be written. The folder is made readable to every user, so that a
// case run without root's rights reaches its file.
bool writeAll(const QString& folder);

// The columns of a table over the fixtures, and one row per fixture:
//   file          QString     the name in the folder (spaces, non-ASCII)
//   reason        QString     part of the reason a refusal must give;
//                             empty when the file opens
//   gray          QByteArray  the gray bytes of the first page when it opens
//   unprivileged  bool        the case must run without root's rights
void addRows();

// The rows hold under this size budget: the valid files fit it, the bomb
// and the vast headers do not.
ImageSizeBudget budget();
// The address space a process below RLIMIT_AS must have free for about
// that budget.
quint64 addressSpaceRoom();

} // namespace InputFixtures
