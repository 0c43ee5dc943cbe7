/*
 * A timer ticks every 20 ms and each tick takes at most one step of the person, chosen from the
 * flags and from what the place holds. Words are typed until the question has stood beside them
 * for a while, then come the click back, more words, the click on the question and its answer. A
 * step goes on only when the text equals everything typed so far. The first failure fills m_lost,
 * and the next tick closes the question and stops the timer.
 */
#include "typistbesidequestion.h"

#include "asidelook.h"
#include "krstest.h"
#include "screeninput.h"
#include "x11rootwindow.h"

#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace {

// Where the keyboard is, for a message saying what came instead.
QString keyboard()
{
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *active = QApplication::activeWindow();
    return QStringLiteral("%1 of the window %2")
        .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"),
             active ? QStringLiteral("\"%1\" (%2)").arg(active->windowTitle(), QString::fromLatin1(active->metaObject()->className()))
                    : QStringLiteral("none"));
}

} // namespace

TypistBesideQuestion::TypistBesideQuestion(ScreenInput &screen, QWidget *below, std::function<QString()> text,
                                           const QString &typed, QWidget *clickArea, int y)
    : m_screen(screen), m_below(below), m_text(std::move(text)), m_typed(typed), m_clickArea(clickArea), m_clickY(y)
{
    m_timer.setInterval(20);
    // Started here so that the wait for landing letters has a beginning before the first word.
    m_landing.start();
    connect(&m_timer, &QTimer::timeout, this, &TypistBesideQuestion::step);
}

void TypistBesideQuestion::findQuestion()
{
    // m_question becomes null when the dialog is deleted, while m_seen stays: together they tell a
    // question that is gone from one that has not come yet. A later dialog is not taken up.
    if (m_question || m_seen)
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<InteractiveDialog *>(widget);
        if (dialog && dialog->isVisible())
            m_question = dialog;
    }
    m_seen = m_question;
}

void TypistBesideQuestion::answerStep()
{
    // Hidden and deleted both count as answered.
    if (!m_question || !m_question->isVisible()) {
        m_answered = true;
        m_timer.stop();
    } else if (m_question->isActiveWindow() && !m_keysSent) {
        // The keys are sent once, and only when the click has made the question active. The clock
        // restarts, so they get a full wait of their own.
        m_keysSent = true;
        m_since.start();
        for (const QByteArray &key : qAsConst(m_answer))
            m_screen.keyboard().tap(key.constData());
    } else if (m_since.elapsed() > KrsTest::stretchedWait(10000)) {
        m_lost = m_keysSent ? QStringLiteral("the keys %1 did not answer the question; the keyboard is in %2")
                                  .arg(QString::fromLatin1(m_answer.join(' ')), keyboard())
                            : QStringLiteral("the click did not turn the person to the question");
    }
}

void TypistBesideQuestion::step()
{
    // A click waits for its events, which run this timer again: the person does one thing at a
    // time.
    if (m_busy)
        return;
    m_busy = true;
    act();
    m_busy = false;
}

void TypistBesideQuestion::act()
{
    if (!m_lost.isEmpty()) {
        // A question that took the keys may run modally: it is closed for the test to go on.
        if (m_question && m_question->isVisible())
            m_question->reject();
        m_timer.stop();
        return;
    }
    findQuestion();
    // From the click on, the text is no longer compared, as the keys are meant for the question.
    if (m_clicked) {
        answerStep();
        return;
    }
    // Taken the keyboard, it takes the letters on their way to the place as well, and a blank
    // among them answers it.
    if (m_seen && (!m_question || !m_question->isVisible())) {
        m_lost = QStringLiteral("the question was answered by the typing");
        return;
    }
    if (m_question && (m_question->isActiveWindow() || m_question->windowModality() != Qt::NonModal)) {
        m_lost = QStringLiteral("the question took the keyboard");
        return;
    }
    const QString text = m_text();
    if (text != m_typed) {
        // A shorter beginning of the expected text means letters still under way: with "ab w1"
        // typed, "ab w" waits, while "ab wx" is lost at once, as is any longer text.
        if (text.size() > m_typed.size() || !m_typed.startsWith(text) || m_landing.elapsed() > KrsTest::stretchedWait(10000))
            m_lost = QStringLiteral("the place holds \"%1\"; the keyboard is in %2").arg(text, keyboard());
        return;
    }
    m_landing.start();
    // Counts landed words only while a question is there. Counts 1 to 3 each type another word and
    // the fourth goes on to the clicks; the click back resets the count, so three more words
    // follow it.
    if (m_question && ++m_wordsBeside > 3) {
        m_lost = AsideLook::problem(m_question, m_below);
        if (!m_lost.isEmpty())
            return;
        // Where the person sees the question: a window manager may have placed it without the
        // toolkit learning where yet.
        X11RootWindow x;
        if (!x.open(&m_lost))
            return;
        const QPoint seen = x.origin(m_question->winId());
        if (!m_clickedBack) {
            // Looks along the row y, every 20 pixels, for a point outside the question with 8
            // pixels to spare. With the question over x 0 to 49 of an area starting at 0, the
            // points 4, 24 and 44 are covered and 64 is taken. If none is free, x stays 4.
            const QRect covered = QRect(seen, m_question->size()).adjusted(-8, -8, 8, 8);
            QPoint free(4, m_clickY);
            for (int x = 4; x < m_clickArea->width() - 4; x += 20) {
                if (!covered.contains(m_clickArea->mapToGlobal(QPoint(x, m_clickY)))) {
                    free = QPoint(x, m_clickY);
                    break;
                }
            }
            m_screen.clickAt(m_clickArea, free);
            // The click moved the cursor, and the next words are expected at the end of the text.
            m_screen.keyboard().tap("End");
            m_clickedBack = true;
            m_wordsBeside = 0;
            return;
        }
        if (!m_shot.isEmpty())
            m_screen.keep(m_question, m_shot);
        m_screen.click(seen + QPoint(m_question->width() / 2, m_question->height() / 4));
        m_clicked = true;
        m_since.start();
        return;
    }
    const QString piece = QStringLiteral(" w") + QString::number(++m_word);
    m_typed += piece;
    m_screen.keyboard().type(piece);
    // Called without waiting for the word to land; the next tick compares the text.
    if (m_eachWord)
        m_eachWord(m_word);
}
