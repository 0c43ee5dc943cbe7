/*
 * Polls for a modal InteractiveDialog with a zero-interval timer, which also fires inside the
 * dialog's nested event loop, and hands the first one found an answer record. The poll stops
 * there, so one object answers one question. A single-shot timer then checks that the dialog went
 * away.
 */
#include "modalanswer.h"

#include "krstest.h"

#include "records/bcalltyp.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>

#include <cstring>

namespace {

constexpr int AnswerOffset = 12;
constexpr int EndsWithin = 10000;

} // namespace

ModalAnswer::ModalAnswer(int answer, QObject *parent) : QObject(parent), m_answer(answer)
{
    // Looked for at every pass of the event loop, so the question is answered in the modal run
    // that shows it.
    m_poll.setInterval(0);
    connect(&m_poll, &QTimer::timeout, this, &ModalAnswer::look);
    m_poll.start();
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &ModalAnswer::endStuckQuestion);
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::look()
{
    auto *dialog = qobject_cast<InteractiveDialog *>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    m_poll.stop();
    ++m_asked;
    m_shown += dialog->issueTitle() + QLatin1Char('\n') + dialog->messageText() + QLatin1Char('\n');
    m_answered = dialog;
    m_bound.start(KrsTest::stretchedWait(EndsWithin));
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    const quint32 chosen = quint32(m_answer);
    // The answer travels as four raw bytes, so a negative one keeps its bit pattern: -1 is written
    // as 0xffffffff.
    std::memcpy(event.bytes + AnswerOffset, &chosen, sizeof chosen);
    dialog->processEvent(event);
}

void ModalAnswer::endStuckQuestion()
{
    // The pointer is null once the dialog is deleted, and a closed dialog is no longer the active
    // modal widget; either way nothing is left to end.
    if (!m_answered || QApplication::activeModalWidget() != m_answered)
        return;
    const QString question = m_answered->issueTitle();
    m_answered->done(0);
    QTest::qFail(qPrintable(QStringLiteral("the answer %1 did not end the question \"%2\"")
                                .arg(m_answer)
                                .arg(question)),
                 __FILE__, __LINE__);
}
