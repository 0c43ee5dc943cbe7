#include "typingwindow.h"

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
    if (!QTest::qWaitForWindowActive(this))
        return false;
    QWidget *keys = typing ? static_cast<QWidget *>(m_field) : m_button;
    keys->setFocus();
    return QTest::qWaitFor([keys] { return QApplication::focusWidget() == keys; });
}
