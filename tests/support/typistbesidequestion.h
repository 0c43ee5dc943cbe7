// A person who types on, a word at a time, in a field or an editor while the client raises a
// question of its own accord, which runs an event loop of its own while the test waits: a timer
// drives the person. Once the question waits beside the place, above the person's window, the
// person types a few more words, clicks their window again beside the question and goes on at the
// end of the text, types a few more, then clicks the question where it stands on the screen and
// answers it with keys. What went otherwise is told as lost: a letter that did not land, the
// question taking the keyboard or being answered by the typing, the question not kept above the
// person's window, the click or the keys not reaching it.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class InteractiveDialog;
class ScreenInput;
class QWidget;

class TypistBesideQuestion : public QObject
{
public:
    // text reads what the place holds, which starts as typed; below is the person's window;
    // the person clicks it again in clickArea, a widget of it, at the height y (in the area's own
    // coordinates), where the question leaves it free.
    TypistBesideQuestion(ScreenInput &screen, QWidget *below, std::function<QString()> text, const QString &typed,
                         QWidget *clickArea, int y);

    // The keys that answer the question once the person has turned to it (Return by default).
    void setAnswer(const QList<QByteArray> &keys) { m_answer = keys; }
    // Called after each word typed, with its number, for what happens in between (the
    // connection dropped, a Return typed too).
    void setEachWord(std::function<void(int)> eachWord) { m_eachWord = std::move(eachWord); }
    // The screenshot kept as the question waits, before the person clicks it.
    void setShot(const QString &name) { m_shot = name; }

    void start() { m_timer.start(); }
    bool done() const { return m_answered || !m_lost.isEmpty(); }
    bool answered() const { return m_answered; }
    QString lost() const { return m_lost; }
    QString typed() const { return m_typed; }
    bool clickedBack() const { return m_clickedBack; }

private:
    void step();
    void act();
    void findQuestion();
    void answerStep();

    ScreenInput &m_screen;
    QWidget *m_below;
    std::function<QString()> m_text;
    QString m_typed;
    QWidget *m_clickArea;
    int m_clickY;
    QList<QByteArray> m_answer{"Return"};
    std::function<void(int)> m_eachWord;
    QString m_shot;
    QTimer m_timer;
    QPointer<InteractiveDialog> m_question;
    bool m_busy = false;
    bool m_seen = false;
    int m_wordsBeside = 0;
    int m_word = 0;
    bool m_clickedBack = false;
    bool m_clicked = false;
    bool m_keysSent = false;
    bool m_answered = false;
    QElapsedTimer m_since; // since the click, then since the keys
    QElapsedTimer m_landing; // since the last word stood in the place
    QString m_lost;
};
