#include "widgets/StackBar.h"

#include <QFontMetrics>

#include <algorithm>

StackBar::StackBar(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setPages(1);
}

StackBar::~StackBar() = default;

QString StackBar::pageText(int page, int pages)
{
    return tr("page %1 of %2").arg(page + 1).arg(pages);
}

void StackBar::setPages(int pages)
{
    pages = std::max(pages, 1);
    m_Setting = true;
    m_PageSlider->setRange(1, pages);
    m_PageSlider->setValue(1);
    // A tick every tenth of the stack or so, at a round step.
    int step = 1;
    for (const int round : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
        step = round;
        if (pages / round <= 10)
            break;
    }
    m_PageSlider->setTickInterval(step);
    m_Setting = false;
    // As wide as its widest text, so that paging never moves the slider.
    m_PageText->setMinimumWidth(fontMetrics().horizontalAdvance(pageText(pages - 1, pages)));
    showPageText();
}

void StackBar::setPage(int page)
{
    m_Setting = true;
    m_PageSlider->setValue(std::clamp(page + 1, 1, m_PageSlider->maximum()));
    m_Setting = false;
    showPageText();
}

void StackBar::on_m_PageSlider_valueChanged(int)
{
    showPageText();
    if (!m_Setting)
        emit pageChosen(page());
}

void StackBar::showPageText()
{
    m_PageText->setText(pageText(page(), pages()));
}
