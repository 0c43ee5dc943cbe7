/*
 * Shows a small window and checks its keyboard focus by running the event loop until the window
 * system has followed, since neither activation nor focus takes effect at once. Call showWithKeys
 * first; keysBackAt only watches and moves nothing.
 */
#include "typingwindow.h"

#include "krstest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

TypingWindow::TypingWindow()
    : m_field(new QLineEdit(this))                                // owned by the window
    , m_button(new QPushButton(QStringLiteral("Weiter"), this)) // owned by the window
{
    auto *layout = new QVBoxLayout(this); // owned by the window
    layout->addWidget(m_field);
    layout->addWidget(m_button);
}

bool TypingWindow::showWithKeys(bool typing)
{
    show();
    activateWindow();
    // A window manager slow to answer on a loaded machine is no failure: the waits follow the
    // measured slowness.
    if (!QTest::qWaitForWindowActive(this, KrsTest::stretchedWait(5000)))
        return false;
    QWidget *keys = typing ? static_cast<QWidget *>(m_field) : m_button;
    // Focus is set after activation because the application has a focus widget only while one of
    // its windows is active.
    keys->setFocus();
    return QTest::qWaitFor([keys] { return QApplication::focusWidget() == keys; }, KrsTest::stretchedWait(5000));
}

bool TypingWindow::keysBackAt(int cursor, const QString &selection, QString *instead) const
{
    // All four must hold at the same moment, so a cursor at the right place in an inactive window
    // does not count.
    const auto back = [&] {
        return isActiveWindow() && m_field->hasFocus() && m_field->cursorPosition() == cursor
            && m_field->selectedText() == selection;
    };
    if (QTest::qWaitFor(back, KrsTest::stretchedWait(10000)))
        return true;
    // Read after the wait has failed, so the message tells the final state; on success instead
    // stays untouched.
    const QWidget *focus = QApplication::focusWidget();
    *instead = QStringLiteral("the field's window is %1, the keyboard in %2, the cursor at %3 of %4, \"%5\" selected")
                   .arg(isActiveWindow() ? QStringLiteral("active") : QStringLiteral("inactive"),
                        focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"))
                   .arg(m_field->cursorPosition())
                   .arg(cursor)
                   .arg(m_field->selectedText());
    return false;
}
