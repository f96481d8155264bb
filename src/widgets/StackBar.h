#pragma once

#include <QString>
#include <QWidget>

#include "ui_StackBar.h"

// The page of a stack that the window shows: a slider over the pages and
// "page k of N" beside it, k and N counted from 1. The window shows it for
// a stack only.
class StackBar final : public QWidget, private Ui::StackBar
{
    Q_OBJECT

public:
    explicit StackBar(QWidget* parent = nullptr);
    ~StackBar() override;

    // The pages there are (at least 1), showing the first.
    void setPages(int pages);
    int pages() const { return m_PageSlider->maximum(); }
    // Shows page (from 0, clamped to the pages) without pageChosen().
    void setPage(int page);
    int page() const { return m_PageSlider->value() - 1; }
    // "page k of N" as shown.
    QString pageText() const { return m_PageText->text(); }
    // The text for page (from 0) of pages.
    static QString pageText(int page, int pages);

signals:
    // The user moved the slider to page, from 0.
    void pageChosen(int page);

private slots:
    void on_m_PageSlider_valueChanged(int value);

private:
    void showPageText();
    // Set while the page is set from outside, so that it is not echoed.
    bool m_Setting = false;
};
