/*
 * Turns the key record into a list that key events are compared with. buildKeyList fills m_keys
 * from the record's fixed slots and the event queries scan that list through matches, so a changed
 * record does not affect them until buildKeyList runs again; keyLabel goes back to the record
 * itself. The printable and text-input tests are static and use no definitions.
 */
#include "model/keymodel.h"

#include "service/errornotifier.h"
#include "utilitys/krsglobals.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace {

constexpr int CountOffset = 111;
constexpr int DefinitionsOffset = 112;
// One slot holds the key in bytes 0-3, the modifier bits in byte 4 and the label from byte 5: 4 +
// 1 + 27 = 32.
constexpr int DefinitionSize = 32;
constexpr int LabelWidth = 27;

// Bits 0x08, 0x10 and 0x80 are ignored; 0x03 gives Ctrl plus Shift.
int modifierMask(quint8 bits)
{
    int mask = Qt::NoModifier;
    if (bits & 0x01)
        mask |= Qt::ControlModifier;
    if (bits & 0x02)
        mask |= Qt::ShiftModifier;
    if (bits & 0x04)
        mask |= Qt::AltModifier;
    if (bits & 0x20)
        mask |= Qt::KeypadModifier;
    if (bits & 0x40)
        mask |= Qt::MetaModifier;
    return mask;
}

} // namespace

KeyModel::KeyModel() = default;

KeyModel::KeyModel(const char *record, ErrorNotifier *notifier)
    : ZWQbcsmodkey(record), m_notifier(notifier)
{
    buildKeyList();
}

KeyModel::~KeyModel() = default;

void KeyModel::buildKeyList()
{
    m_keys.clear();
    const int count = value<quint8>(CountOffset);
    // A smaller count, such as 55, is raised to 57 without a report; all 57 slots are read either
    // way.
    if (count != DefinitionCount) {
        if (count > DefinitionCount) {
            if (m_notifier) {
                m_notifier->raiseError(137, QString::number(count), QString::number(DefinitionCount),
                                       krsGlobals::Warning, 0u);
            } else {
                // The count is kept here because the field is overwritten below; setNotifier
                // reports it later.
                m_countErrorPending = true;
                m_pendingCount = count;
            }
        }
        setValue<quint8>(CountOffset, DefinitionCount);
    }
    m_keys.reserve(DefinitionCount);
    for (int code = 0; code < DefinitionCount; ++code) {
        const int offset = DefinitionsOffset + DefinitionSize * code;
        m_keys.append(Definition{value<qint32>(offset), modifierMask(value<quint8>(offset + 4))});
    }
}

void KeyModel::setNotifier(ErrorNotifier *notifier)
{
    m_notifier = notifier;
    if (m_notifier && m_countErrorPending) {
        // Cleared so that a later notifier does not get the same report again.
        m_countErrorPending = false;
        m_notifier->raiseError(137, QString::number(m_pendingCount), QString::number(DefinitionCount),
                               krsGlobals::Warning, 0u);
    }
}

bool KeyModel::matches(const Definition &definition, const QKeyEvent *event) const
{
    // The modifiers must be equal as a whole: a keypad press carries KeypadModifier and needs a
    // definition with bit 0x20.
    return definition.key == event->key() && definition.modifiers == int(event->modifiers());
}

int KeyModel::keyCode(const QKeyEvent *event) const
{
    if (!event)
        return 0;
    for (int code = 0; code < m_keys.size(); ++code) {
        if (matches(m_keys.at(code), event))
            return code;
    }
    return 0;
}

// With Tab defined at codes 1 and 28, keyCode answers 1 and this answers [1, 28].
QList<int> KeyModel::keyCodes(const QKeyEvent *event) const
{
    QList<int> codes;
    if (event) {
        for (int code = 0; code < m_keys.size(); ++code) {
            if (matches(m_keys.at(code), event))
                codes.append(code);
        }
    }
    if (codes.isEmpty())
        codes.append(0);
    return codes;
}

bool KeyModel::isKeyFunction(int code, const QKeyEvent *event) const
{
    if (!event || code < 0 || code >= m_keys.size())
        return false;
    const Definition &definition = m_keys.at(code);
    // An empty slot has key 0; without this test an event with key 0 and no modifiers would match
    // it.
    return definition.key > 0 && matches(definition, event);
}

bool KeyModel::isShortcutKey(const QKeyEvent *event) const
{
    const int code = keyCode(event);
    // Only the first match counts, so a press that also has a code below 36 answers false.
    return code >= 36 && code <= 54;
}

QString KeyModel::keyLabel(int code) const
{
    if (code < 0 || code >= DefinitionCount)
        return QString();
    // The label of code 1 starts at 112 + 32 + 5 = 149.
    return krsGlobals::readTextField(getPackage() + DefinitionsOffset + DefinitionSize * code + 5, LabelWidth);
}

int KeyModel::key(int code) const
{
    return code >= 0 && code < m_keys.size() ? m_keys.at(code).key : 0;
}

int KeyModel::modifiers(int code) const
{
    return code >= 0 && code < m_keys.size() ? m_keys.at(code).modifiers : 0;
}

bool KeyModel::isPrintableKey(const QKeyEvent *event)
{
    if (!event)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Shift and keypad together are refused, since each is compared as the whole set.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier && modifiers != Qt::KeypadModifier)
        return false;
    const int key = event->key();
    return (key >= 32 && key <= 126) || key == Qt::Key_Adiaeresis || key == Qt::Key_Odiaeresis
        || key == Qt::Key_Udiaeresis;
}

bool KeyModel::isTextInputKey(const QKeyEvent *event)
{
    if (!event)
        return false;
    if (isPrintableKey(event))
        return true;
    // These two count with any modifiers, unlike the paste test below.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_V) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
        return data && data->hasText();
    }
    return false;
}
