// Parameters suggested from the image: the Suggest button beside the
// fields and Segment > Suggest Parameters choose the number of classes, the
// Capillarity and the EM loops for the input shown, on a thread of their
// own while the window stays usable, and fill the three fields with the
// chosen values; the message area says why.
#include "app/Varnix.h"

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "app/SuggestionText.h"
#include "engine/ParameterSuggestion.h"
#include "engine/RunController.h"
#include "image/NorvImage.h"
#include "kernel/ParameterTable.h"
#include "widgets/ChoicePlot.h"

namespace {

QString cannotSuggest(const QString& reason)
{
    return Varnix::tr("Cannot suggest parameters: %1").arg(reason);
}

} // namespace

void Varnix::setupSuggest()
{
    m_Suggestion = new ParameterSuggestion(this);
    connect(m_Suggestion, &ParameterSuggestion::progress, this, &Varnix::showSuggestionProgress);
    connect(m_Suggestion, &ParameterSuggestion::finished, this, &Varnix::receiveSuggestion);
    connect(m_Suggestion, &ParameterSuggestion::cancelled, this,
            &Varnix::receiveSuggestionCancelled);
    connect(m_Suggestion, &ParameterSuggestion::failed, this, &Varnix::receiveSuggestionFailed);
    // A choice belongs to the image it was made on.
    connect(m_Document, &SegmentationDocument::opened, this, &Varnix::dropSuggestion);
    connect(m_Document, &SegmentationDocument::inputRemapped, this, &Varnix::dropSuggestion);

    // Under the fields it fills, beside Segment: the row of the fields has
    // no room to spare on a small screen, the progress bar has.
    m_SuggestBtn = new QPushButton(tr("Suggest"), this);
    m_SuggestBtn->setObjectName(QStringLiteral("m_SuggestBtn"));
    m_SuggestBtn->setFocusPolicy(Qt::ClickFocus);
    horizontalLayout_3->insertWidget(horizontalLayout_3->indexOf(m_SegmentBtn), m_SuggestBtn);
    connect(m_SuggestBtn, &QPushButton::clicked, this, &Varnix::suggestParameters);
    // Off with the fields while a run is active.
    m_WidgetList << m_SuggestBtn;

    m_SuggestAction = new QAction(tr("Suggest Parameters"), this);
    m_SuggestAction->setObjectName(QStringLiteral("actionSuggest_Parameters"));
    m_SuggestAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    m_SuggestAction->setShortcutContext(Qt::WindowShortcut);
    m_SuggestAction->setStatusTip(
        tr("Choose the classes, the Capillarity and the EM loops from the image shown"));
    // Through the button, so that the shortcut does what the button does,
    // nothing while it is off.
    connect(m_SuggestAction, &QAction::triggered, m_SuggestBtn, &QPushButton::click);
    auto* segment = new QMenu(tr("&Segment"), this);
    segment->setObjectName(QStringLiteral("menuSegment"));
    segment->addAction(m_SuggestAction);
    const QList<QAction*> menus = menubar->actions();
    const qsizetype file = menus.indexOf(menuFile->menuAction());
    menubar->insertMenu(menus.value(file + 1), segment);
    showSuggestButtonState(false);

    // A tab of its own: the plot needs the panel's width, and the
    // histogram keeps its height.
    m_ChoicePlot = new ChoicePlot;
    findChild<QTabWidget*>(QStringLiteral("classTabs"))->addTab(m_ChoicePlot, tr("Choice"));
}

void Varnix::suggestParameters()
{
    if (m_Suggestion->isRunning()) {
        m_Suggestion->cancel();
        return;
    }
    if (!m_Document->hasInput()) {
        showFailure(SuggestSource, cannotSuggest(tr("no input image is open")));
        return;
    }
    // Of a stack, the page shown: its pages are no one image, and trial
    // runs of every page would take as long as many runs of the stack.
    const QSharedPointer<NorvImage> input = m_Document->inputPageImage();
    if (!input) {
        showFailure(SuggestSource, cannotSuggest(tr("not enough memory for the page")));
        return;
    }
    // The trial runs take Constitution and the MPM loops as the form has
    // them.
    float gamma = 0.0f;
    if (!readWeight(m_Gamma, "gamma", &gamma))
        return;
    SegmentationParameters parameters;
    parameters.gamma = gamma;
    parameters.mpmIterations = m_MpmIterations->value();
    parameters.threads = threadsBesideBatch();
    for (const char* name : {"classes", "beta", "em"})
        ParameterTable::setAutomatic(parameters, ParameterTable::declaration(name), true);
    // The choice's trial runs take the cores, and a Live run's end would
    // turn the fields on again under the choice.
    m_LiveTimer->stop();
    if (m_LiveRun != LiveRun::None)
        m_Run->stop();
    if (!m_Suggestion->start(*input, parameters))
        return;
    m_SuggestionDropped = false;
    dismissMessagesFrom(SuggestSource);
    setWidgetListEnabled(false);
    m_SuggestBtn->setEnabled(true);
    m_SegmentBtn->setEnabled(false);
    showSuggestButtonState(true);
    progressBar->setValue(0);
    showStatus(tr("Suggesting parameters..."));
}

void Varnix::showSuggestButtonState(bool running)
{
    const QString shortcut = m_SuggestAction->shortcut().toString(QKeySequence::NativeText);
    m_SuggestBtn->setText(running ? tr("Cancel") : tr("Suggest"));
    m_SuggestBtn->setToolTip(
        running ? tr("Stop choosing, leaving the fields as they are (%1)").arg(shortcut)
                : tr("Choose the classes, the Capillarity and the EM loops from the image "
                     "shown (%1)")
                      .arg(shortcut));
    m_SuggestAction->setText(running ? tr("Cancel Suggesting") : tr("Suggest Parameters"));
}

void Varnix::showSuggestionProgress(int percent, int candidatesDone, int candidatesPlanned)
{
    progressBar->setValue(percent);
    showStatus(tr("Suggesting parameters: %1 of %2 trial runs done")
                   .arg(candidatesDone)
                   .arg(candidatesPlanned));
}

void Varnix::endSuggestion()
{
    showSuggestButtonState(false);
    progressBar->setValue(0);
    setWidgetListEnabled(true);
    m_SegmentBtn->setEnabled(true);
}

void Varnix::receiveSuggestion()
{
    endSuggestion();
    const ParameterChoice::Result& choice = m_Suggestion->result();
    m_NumClasses->setValue(choice.parameters.numberOfClasses);
    m_Beta->setText(QString::fromStdString(
        ParameterTable::numberText(ParameterTable::shortestDecimal(choice.parameters.beta))));
    m_EmIterations->setValue(choice.parameters.emIterations);
    m_ChoicePlot->showChoice(choice);
    m_ClassesDock->show();
    findChild<QTabWidget*>(QStringLiteral("classTabs"))->setCurrentWidget(m_ChoicePlot);
    showFailure(SuggestSource,
                SuggestionText::message(choice, m_Suggestion->imageWidth(),
                                        m_Suggestion->imageHeight()),
                MessageArea::Kind::Information);
    // Tenths of a second, as a run's time is told.
    const QString seconds = QString::number(double(m_Suggestion->elapsedMilliseconds()) / 1000.0,
                                            'f', 1);
    showStatus(
        tr("Parameters suggested in %1 s: %2")
            .arg(seconds,
                 SuggestionText::values(choice.parameters.numberOfClasses, choice.parameters.beta,
                                        choice.parameters.emIterations)));
}

void Varnix::receiveSuggestionCancelled()
{
    endSuggestion();
    // A new image says what it is in the status bar itself.
    if (!m_SuggestionDropped)
        showStatus(tr("Suggestion cancelled; the fields are as they were"));
}

void Varnix::receiveSuggestionFailed(const QString& reason)
{
    endSuggestion();
    showFailure(SuggestSource, cannotSuggest(reason));
}

void Varnix::dropSuggestion()
{
    m_SuggestionDropped = true;
    m_Suggestion->stop();
    m_ChoicePlot->clear();
}
