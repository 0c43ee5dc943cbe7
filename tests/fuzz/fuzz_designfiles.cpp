// Random design files: the reader must refuse what it cannot use without reading past its
// buffer or allocating from the file's count, and every model built from what it accepts must
// answer its look-ups from inside its record.
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designfile.h"
#include "model/designmodel.h"
#include "model/fontmodel.h"
#include "model/keymodel.h"
#include "model/krscon.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QPalette>

#include <cstdint>

namespace {

void exerciseColours(const char *record, const QByteArray &program)
{
    SpecialAppModelContainer container;
    container.insert(2, new SpecialAppModel(program.constData(), 2, nullptr));
    ColorModel colours(record, nullptr);
    colours.setContainer(&container);
    float rgb[3];
    for (int index : {-200, -127, -1, 0, 1, 100, 126, 127, 150, 1 << 30}) {
        colours.color(index, -1);
        colours.color(index, 2);
        colours.color(index, 3);
        colours.brush(index, 2);
        colours.colorRgbF(index, rgb, 2);
    }
    ZWQbcgrect pattern;
    ZWQbcgrahm frame;
    QPalette palette;
    for (int kind = -1; kind <= 14; ++kind) {
        colours.setElementColors(kind, pattern, frame, kind % 2 == 0, kind);
        colours.setPalette(kind, palette);
    }
    colours.setProgramFrameColors(frame, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const DesignFile::Content content = DesignFile::read(&buffer);
    if (!content.usable())
        return 0;
    if (content.record.size() <= DesignFile::recordSize(content.type))
        __builtin_trap(); // every accepted record has room for a whole record
    const char *record = content.record.constData();
    switch (content.type) {
    case DesignFile::ClientConfiguration: {
        const KrsCon configuration(record);
        configuration.focusWrapAround();
        configuration.colorModelName();
        break;
    }
    case DesignFile::ElementDesign: {
        DesignModel design(record, nullptr);
        ZWQbcgrahm frame;
        ZWQbcgrect pattern;
        for (int kind = -3; kind <= 14; ++kind) {
            design.setFrameDesign(kind, frame);
            design.setPatternDesign(kind, pattern, kind % 2 == 0);
        }
        break;
    }
    case DesignFile::Colours:
        // The same bytes serve as a program design as far as they reach.
        exerciseColours(record, content.record.leftJustified(6312, '\0'));
        break;
    case DesignFile::Fonts: {
        const FontModel fonts(record, nullptr);
        fonts.hasFont(0);
        break;
    }
    case DesignFile::Buttons: {
        const ButtonModel buttons(record, nullptr);
        buttons.fontHeight();
        break;
    }
    case DesignFile::Keys: {
        const KeyModel keys(record, nullptr);
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        keys.keyCodes(&event);
        for (int code = -1; code <= 58; ++code) {
            keys.keyLabel(code);
            keys.isKeyFunction(code, &event);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
