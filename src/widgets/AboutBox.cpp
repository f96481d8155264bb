/*
 * Fills a dialog laid out by its generated form; setupUi() must run before setApplicationName()
 * writes to the labels.
 */
#include "widgets/AboutBox.h"

#include "widgets/AppVersion.h"

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
}

AboutBox::~AboutBox() = default;

void AboutBox::setApplicationName(const QString& name)
{
    setWindowTitle(tr("About ") + name);
    appName->setText(name);
    appVersion->setText(tr("Version ") + AppVersion::Complete);
}
