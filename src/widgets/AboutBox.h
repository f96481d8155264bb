#pragma once

#include <QDialog>
#include <QString>

#include "ui_AboutBox.h"

// A small modal dialog that shows the application's name and version.
// Build it, call setApplicationName() and run it with exec(); its OK button
// is the default button, so Enter closes it.
class AboutBox final : public QDialog, private Ui::AboutBox
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;

    // Titles the dialog "About <name>", shows <name> in the first label and
    // "Version <AppVersion::Complete>" in the second.
    void setApplicationName(const QString& name);
};
