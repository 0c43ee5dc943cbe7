/*
 * Turns a press or typed text into real mouse and key events on the widget behind the element. A
 * failed check leaves only the helper, so the calling test runs on after it.
 */
#include "dialogformactions.h"

#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/windows/interactivedialog.h"

#include <QTest>

namespace DialogFormActions {

void press(const InteractiveDialog &dialog, int index)
{
    // An index outside the list gives null here, which the next check reports.
    GKnopf *shown = dialog.buttons().value(index);
    QVERIFY(shown);
    QWidget *host = dialog.elementHost(shown);
    QVERIFY(host && host->isVisible());
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, shown->pixelRect().center());
}

void type(GFeld *field, const QString &keys, bool replace)
{
    QVERIFY(field);
    QWidget *input = field->inputWidget();
    QVERIFY(input && input->isVisible());
    QTest::mouseClick(input, Qt::LeftButton);
    if (replace)
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(input, keys);
}

} // namespace DialogFormActions
