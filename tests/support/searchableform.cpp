/*
 * Sets up a frame with searching on or off and builds the event of a typed search pattern.
 */
#include "searchableform.h"

#include "view/windows/interactivewindowheader.h"

#include <cstring>

SearchableForm::SearchableForm(quint32 windowNumber, GlobalContext *context, bool enabled)
    : FrameWidget(windowNumber, 1, context, 1)
{
    setSearchEnabled(enabled);
}

bcallTyp SearchableForm::typedIntoHeaderField(const QByteArray &pattern)
{
    bcallTyp typed;
    typed.setHeader(368, 'e', 2);
    const qint32 fieldEvsub = InteractiveWindowHeader::SearchFieldEvsub;
    std::memcpy(typed.bytes + 12, &fieldEvsub, 4);
    // Kind 3: the field's text changed.
    typed.bytes[18] = 3;
    // A longer pattern is cut: 255 bytes from 112 on end at byte 366, inside the 368 of the
    // header.
    std::memcpy(typed.bytes + 112, pattern.constData(), size_t(qMin(pattern.size(), 255)));
    return typed;
}
