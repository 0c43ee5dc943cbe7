// Build tool: writes the seven design files the program carries as its built-in defaults, in the
// format of saved design files: a big-endian qint32 model type, a big-endian qint32 byte count and
// the record, a little-endian C structure headed by its 8-byte command header.
//
// Usage: krs_krsmodgen <output folder>
// Writes krsmod_krscon, krsmod_design, krsmod_color, krsmod_font, krsmod_button, krsmod_icon and
// krsmod_keys into the folder.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A record being built: zero-filled, fields written at their offsets.
class Record
{
public:
    Record(int size, char group, int number) : m_bytes(size, 0)
    {
        putU32(0, std::uint32_t(size));
        putU8(4, std::uint8_t(group));
        putU8(5, std::uint8_t(number));
    }

    void putU8(int offset, std::uint8_t value) { at(offset, 1)[0] = char(value); }
    void putI32(int offset, std::int32_t value) { putLittle(offset, std::uint32_t(value)); }
    void putU32(int offset, std::uint32_t value) { putLittle(offset, value); }
    void putF32(int offset, float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        putLittle(offset, bits);
    }
    void putF64(int offset, double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i)
            at(offset + i, 1)[0] = char((bits >> (8 * i)) & 0xFF);
    }
    // A fixed-width text field: at most width characters, NUL-terminated when shorter.
    void putText(int offset, int width, const std::string &text)
    {
        if (int(text.size()) > width)
            fail("text '" + text + "' longer than its field");
        std::memcpy(at(offset, width), text.data(), text.size());
    }
    // The design header of the s records: name, description, two 4-character fields left empty.
    void putDesignHeader(const std::string &name, const std::string &description)
    {
        putText(8, 16, name);
        putText(24, 64, description);
    }

    const std::vector<char> &bytes() const { return m_bytes; }

    [[noreturn]] static void fail(const std::string &message)
    {
        std::cerr << "krs_krsmodgen: " << message << '\n';
        std::exit(1);
    }

private:
    char *at(int offset, int width)
    {
        if (offset < 0 || width < 0 || offset + width > int(m_bytes.size()))
            fail("field at " + std::to_string(offset) + " outside the record");
        return m_bytes.data() + offset;
    }
    void putLittle(int offset, std::uint32_t value)
    {
        char *field = at(offset, 4);
        for (int i = 0; i < 4; ++i)
            field[i] = char((value >> (8 * i)) & 0xFF);
    }

    std::vector<char> m_bytes;
};

void writeDesignFile(const std::string &folder, const std::string &name, std::int32_t type,
                     const Record &record)
{
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        Record::fail("cannot write " + path);
    const auto putBig = [&out](std::uint32_t value) {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        out.write(bytes, 4);
    };
    putBig(std::uint32_t(type));
    putBig(std::uint32_t(record.bytes().size()));
    out.write(record.bytes().data(), std::streamsize(record.bytes().size()));
    if (!out)
        Record::fail("cannot write " + path);
}

// Client configuration i/1: focus moves on to the next group, buttons and other elements are not
// focusable, both scale factors 1.0.
Record clientConfiguration()
{
    Record r(144, 'i', 1);
    r.putU8(10, 1);
    r.putF64(16, 1.0);
    r.putF64(24, 1.0);
    r.putText(32, 16, "standard");
    r.putText(48, 16, "lightblue"); // colour model
    r.putText(64, 16, "standard");
    r.putText(80, 16, "mirn");      // server program
    r.putText(96, 16, "standard");  // font model
    r.putText(112, 16, "standard");
    r.putText(128, 16, "standard"); // icon model
    return r;
}

// Element design s/2. Style bytes from 104, doubles (millimetres) from 144.
Record elementDesign()
{
    Record r(648, 's', 2);
    r.putDesignHeader("standard", "Standard element design");

    // Frame style per element kind: 0 none, 2 flat ring, 4 bevel, 8 soft bevel.
    r.putU8(117, 0); // kind 0 windows
    r.putU8(135, 2); // kind 1 help dialog
    r.putU8(138, 2); // kind 2 toolbar panel, menus
    r.putU8(141, 2); // kind 3
    r.putU8(140, 2); // kind 4
    r.putU8(132, 4); // kind 5 input fields
    r.putU8(139, 8); // kind 6 main window (bits 0-2 clear: the view frames all sides)
    r.putU8(143, 0); // kind 7
    r.putU8(137, 8); // kinds 10 to 12, dialog frames
    r.putU8(133, 2); // focused input field
    r.putU8(142, 2); // header sections
    r.putU8(116, 2); // tabs and the tab bar base (also snapped as a length in whole mm)

    // Pattern kinds: 1 solid fill, 'e' a gradient from top to bottom.
    for (int offset : {131, 115, 127, 130, 129, 120, 114, 122, 118, 128, 125, 126, 112, 113})
        r.putU8(offset, 1);
    r.putU8(119, 'e'); // header sections
    r.putU8(110, 30);  // at most 30 characters of a tab's text

    // Corner radii (all 0.0): kinds 0-7, 10-12, header sections, tab widget frames and tabs.
    for (int offset : {416, 160, 176, 200, 192, 144, 184, 216, 168, 208, 424})
        r.putF64(offset, 0.0);
    // Frame widths.
    r.putF64(408, 0.16); // kind 0
    r.putF64(224, 0.16); // kind 5
    r.putF64(304, 0.16); // kind 7
    r.putF64(240, 0.56); // kind 1
    r.putF64(264, 0.56); // kind 2 (also the menu margin)
    r.putF64(288, 0.28); // kind 3
    r.putF64(280, 0.17); // kind 4
    r.putF64(272, 2.0);  // kind 6
    r.putF64(256, 2.0);  // kinds 10 to 12
    r.putF64(296, 0.17); // header sections
    r.putF64(432, 0.28); // the selected tab
    r.putF64(152, 0.28); // kept for its readers; a thin line
    r.putF64(232, 0.28);
    r.putF64(248, 0.28);

    r.putF64(312, 2.8);  // scroll bar extent
    r.putF64(320, 0.2);  // grid lines of text lists, dividers of status fields
    r.putF64(328, 5.0);  // small icon size, default symbol size
    r.putF64(336, 1.0);
    r.putF64(344, 1.0);
    r.putF64(352, 0.1);  // shadow strength
    r.putF64(360, 0.03); // second renderer value
    r.putF64(368, 1.0);
    r.putF64(376, 1.0);  // default gap between toolbar elements, width
    r.putF64(384, 1.0);  // and height
    r.putF64(392, 0.5);  // gap inside tabs, width
    r.putF64(400, 0.5);  // and height
    r.putF64(440, 4.0);  // tab icons
    r.putF64(448, 1.0);  // splitter handles
    r.putF64(456, 1.0);
    for (int offset = 464; offset <= 552; offset += 8)
        r.putF64(offset, 1.0); // margins and gaps in horizontal / vertical pairs
    r.putF64(528, 0.5);        // spacing of tab bars

    r.putText(609, 39, "standard");
    return r;
}

struct Rgb
{
    float red, green, blue;
};

// Colour record s/3 "lightblue": light blue backgrounds, dark blue text, mid blue frames.
// Entry n is colour number n, also named -(n+1). The colours are painted as they stand, so every
// text colour stands out from each background it is painted on, 4.5:1 (a disabled one 3:1):
// the editors' token colours from the editor's, the current line's and the marks' backgrounds.
const Rgb LightBlue[127] = {
    {0.655f, 0.878f, 0.973f}, //   0 windows, main window: background
    {0.302f, 0.565f, 0.706f}, //   1 windows: first frame colour
    {0.165f, 0.365f, 0.478f}, //   2 windows: second frame colour
    {0.776f, 0.914f, 0.980f}, //   3 kind 7: background
    {0.031f, 0.176f, 0.251f}, //   4 kind 7: text
    {0.737f, 0.910f, 0.984f}, //   5 windows: variant background
    {0.022f, 0.202f, 0.278f}, //   6 windows: text
    {0.898f, 0.957f, 0.992f}, //   7 help dialog: background
    {0.031f, 0.176f, 0.251f}, //   8 help dialog: text
    {0.408f, 0.565f, 0.643f}, //   9 secondary text
    {0.584f, 0.808f, 0.929f}, //  10
    {0.733f, 0.894f, 0.965f}, //  11 tabs: body
    {0.000f, 0.133f, 0.212f}, //  12 tabs: text of the current tab
    {0.043f, 0.259f, 0.400f}, //  13 tabs: text under the mouse
    {0.102f, 0.290f, 0.380f}, //  14 tabs: text
    {0.533f, 0.737f, 0.847f}, //  15
    {0.302f, 0.565f, 0.706f}, //  16 help dialog: first frame colour
    {0.165f, 0.365f, 0.478f}, //  17 help dialog: second frame colour
    {0.165f, 0.365f, 0.478f}, //  18 kind 7: second frame colour
    {0.302f, 0.565f, 0.706f}, //  19 kind 7: first frame colour
    {0.831f, 0.933f, 0.984f}, //  20 help dialog: variant background
    {0.043f, 0.227f, 0.310f}, //  21 help dialog: layout text
    {0.741f, 0.902f, 0.976f}, //  22 toolbar panel, menus: background
    {0.698f, 0.875f, 0.961f}, //  23
    {0.859f, 0.945f, 0.992f}, //  24 menu items: background
    {0.847f, 0.882f, 0.898f}, //  25 menu items: disabled background
    {0.541f, 0.776f, 0.910f}, //  26 menu items: selected background
    {0.612f, 0.827f, 0.941f}, //  27
    {0.022f, 0.202f, 0.278f}, //  28 menu items: text
    {0.400f, 0.460f, 0.490f}, //  29 menu items: disabled text
    {0.000f, 0.133f, 0.212f}, //  30 menu items: selected text
    {0.302f, 0.565f, 0.706f}, //  31 toolbar panel: first frame colour
    {0.165f, 0.365f, 0.478f}, //  32 toolbar panel: second frame colour
    {0.165f, 0.365f, 0.478f}, //  33 main window: second frame colour
    {0.302f, 0.565f, 0.706f}, //  34 main window: first frame colour
    {0.022f, 0.202f, 0.278f}, //  35 toolbar panel: text
    {0.592f, 0.839f, 0.957f}, //  36 kind 10: background
    {0.627f, 0.855f, 0.961f}, //  37
    {0.576f, 0.827f, 0.949f}, //  38 dialog frame: background
    {0.694f, 0.882f, 0.969f}, //  39 kind 11: background
    {1.000f, 0.918f, 0.553f}, //  40 search hits: background
    {0.086f, 0.290f, 0.404f}, //  41
    {0.000f, 0.133f, 0.212f}, //  42 dialog frame: text
    {0.022f, 0.202f, 0.278f}, //  43 kind 11: text
    {0.498f, 0.718f, 0.827f}, //  44
    {0.227f, 0.471f, 0.612f}, //  45 kinds 10-12: first frame colour
    {0.118f, 0.310f, 0.420f}, //  46 kinds 10-12: second frame colour
    {0.165f, 0.365f, 0.478f}, //  47 kind 13: second frame colour
    {0.302f, 0.565f, 0.706f}, //  48 kind 13: first frame colour
    {0.000f, 0.133f, 0.212f}, //  49 kind 10: text
    {0.804f, 0.902f, 0.957f}, //  50
    {0.100f, 0.290f, 0.380f}, //  51 dialog header: text
    {0.627f, 0.945f, 0.796f}, //  52 input field with the focus: background; selected text
    {0.102f, 0.325f, 0.537f}, //  53 input field with the focus: text; selection: background
    {0.980f, 0.992f, 1.000f}, //  54 input fields: background
    {0.404f, 0.620f, 0.741f}, //  55 input fields: first frame colour
    {0.259f, 0.467f, 0.588f}, //  56 input fields: second frame colour
    {0.700f, 0.000f, 0.000f}, //  57 errors in the text
    {0.867f, 0.910f, 0.929f}, //  58 input fields: read-only and disabled background
    {0.000f, 0.118f, 0.180f}, //  59 input fields: text
    {0.820f, 0.863f, 0.882f}, //  60 buttons, state 3 (disabled): background
    {0.475f, 0.757f, 0.898f}, //  61 buttons, state 2 (pressed): background
    {0.673f, 0.885f, 0.974f}, //  62 buttons, state 1: background
    {0.741f, 0.906f, 0.980f}, //  63 buttons, other states: background
    {0.000f, 0.133f, 0.212f}, //  64 buttons, state 1: text
    {0.022f, 0.202f, 0.278f}, //  65 buttons, other states: text
    {0.302f, 0.565f, 0.706f}, //  66 buttons: first frame colour
    {0.165f, 0.365f, 0.478f}, //  67 buttons: second frame colour
    {0.102f, 0.290f, 0.380f}, //  68 symbols: fill
    {0.043f, 0.227f, 0.310f}, //  69 symbols: outline
    {0.380f, 0.450f, 0.490f}, //  70 buttons, state 3: text
    {0.000f, 0.102f, 0.161f}, //  71 buttons, state 2: text
    {1.000f, 0.988f, 0.855f}, //  72 tool tips: background
    {0.388f, 0.545f, 0.627f}, //  73
    {0.102f, 0.102f, 0.102f}, //  74 tool tips: text
    {0.980f, 0.992f, 1.000f}, //  75 list cells: background
    {1.000f, 0.800f, 0.800f}, //  76 errors, removed lines: background
    {0.820f, 0.929f, 0.976f}, //  77 kind 3: background
    {0.447f, 0.702f, 0.898f}, //  78 highlight, marked rows
    {0.918f, 0.965f, 0.992f}, //  79
    {1.000f, 0.941f, 0.702f}, //  80 warnings, added lines: background
    {0.647f, 0.847f, 0.949f}, //  81
    {0.686f, 0.859f, 0.949f}, //  82 list headers: background
    {0.698f, 0.882f, 0.969f}, //  83 palette buttons: background
    {0.902f, 0.965f, 0.996f}, //  84 sort column, current tab: background
    {0.022f, 0.202f, 0.278f}, //  85 palette buttons: text
    {0.000f, 0.086f, 0.188f}, //  86 sort column: title
    {0.000f, 0.118f, 0.180f}, //  87 sort column: text
    {0.302f, 0.565f, 0.706f}, //  88 kind 3: first frame colour
    {0.165f, 0.365f, 0.478f}, //  89 kind 3: second frame colour
    {0.529f, 0.706f, 0.804f}, //  90 grid and branch lines
    {0.824f, 0.937f, 0.988f}, //  91 tab under the mouse: body
    {0.100f, 0.180f, 0.240f}, //  92 kind 3: text; inactive text
    {0.000f, 0.118f, 0.180f}, //  93 list cells: text
    {0.022f, 0.202f, 0.278f}, //  94 lists: text
    {0.867f, 0.949f, 0.988f}, //  95 kind 3: variant background
    {0.043f, 0.227f, 0.310f}, //  96 layout text
    {0.000f, 0.086f, 0.188f}, //  97 highlighted text, marked rows
    {0.204f, 0.365f, 0.447f}, //  98
    {0.350f, 0.220f, 0.000f}, //  99 warning messages: text
    {0.780f, 0.878f, 0.929f}, // 100
    {0.871f, 0.941f, 0.976f}, // 101 kind 4: background
    {0.302f, 0.565f, 0.706f}, // 102 kind 4: first frame colour
    {0.165f, 0.365f, 0.478f}, // 103 kind 4: second frame colour
    {0.702f, 0.000f, 0.000f}, // 104 input fields in error: text
    {1.000f, 0.835f, 0.835f}, // 105 input fields in error: background
    {0.000f, 0.118f, 0.180f}, // 106 values
    {0.102f, 0.290f, 0.380f}, // 107 captions
    {0.545f, 0.749f, 0.867f}, // 108 splitters
    {0.749f, 0.773f, 0.784f}, // 109 blocked splitters
    {0.220f, 0.380f, 0.220f}, // 110 comments; descriptions
    {0.350f, 0.300f, 0.000f}, // 111 documentation comments
    {0.600f, 0.100f, 0.000f}, // 112 literals
    {0.000f, 0.350f, 0.400f}, // 113 local names
    {0.000f, 0.380f, 0.180f}, // 114 type definitions
    {0.000f, 0.200f, 0.550f}, // 115 keywords
    {0.450f, 0.000f, 0.450f}, // 116 operators
    {0.550f, 0.250f, 0.000f}, // 117 TODO tags; marks of the second kind
    {0.860f, 0.820f, 0.980f}, // 118 partner brackets: background
    {0.855f, 0.945f, 0.988f}, // 119 kind 7: variant background
    {0.961f, 0.961f, 0.816f}, // 120 focus frames
    {0.392f, 0.663f, 0.812f}, // 121
    {0.300f, 0.150f, 0.550f}, // 122 structures
    {0.718f, 0.882f, 0.957f}, // 123 inactive windows: background
    {0.945f, 0.976f, 0.996f}, // 124
    {0.502f, 0.502f, 0.502f}, // 125
    {1.000f, 1.000f, 1.000f}, // 126
};

Record colours()
{
    Record r(1628, 's', 3);
    r.putDesignHeader("lightblue", "Light blue backgrounds, dark blue text");
    for (int n = 0; n < 127; ++n) {
        r.putF32(104 + 12 * n, LightBlue[n].red);
        r.putF32(108 + 12 * n, LightBlue[n].green);
        r.putF32(112 + 12 * n, LightBlue[n].blue);
    }
    return r;
}

// Font record s/4: fonts 1 to 17 defined, 18 to 20 empty; all codes 0 (normal weight, slant and
// stretch).
Record fonts()
{
    Record r(1016, 's', 4);
    r.putDesignHeader("standard", "Standard fonts");
    for (int font = 1; font <= 17; ++font) {
        double height = 3.6;
        if (font == 2 || font == 4 || font == 8 || font == 9 || font == 15 || font == 17)
            height = 3.96;
        else if (font == 3)
            height = 3.24;
        else if (font == 16)
            height = 2.8;
        const int position = font - 1;
        r.putF64(216 + 8 * position, height);
        r.putText(376 + 32 * position, 32, font == 14 ? "DejaVu Sans Mono" : "DejaVu Sans");
    }
    return r;
}

// Button record s/5, per button state 0 to 3.
Record buttons()
{
    Record r(304, 's', 5);
    r.putDesignHeader("standard", "Standard buttons");
    r.putU8(104, 11);
    const std::uint8_t patterns[4] = {1, 's', 't', 1};
    for (int state = 0; state < 4; ++state) {
        r.putU8(120 + state, patterns[state]);
        r.putU8(128 + state, 2);
    }
    r.putF64(136, 0.17); // corner radius
    r.putF64(144, 3.6);  // button font height
    r.putF64(152, 0.2);  // frame width
    r.putF64(160, 5.0);  // symbol size
    r.putF64(168, 1.4);
    const char *const stateTexts[4] = {"normal", "aktiv", "gedrueckt", "gesperrt"};
    for (int state = 0; state < 4; ++state)
        r.putText(176 + 32 * state, 32, stateTexts[state]);
    return r;
}

Record iconSet()
{
    Record r(144, 's', 13);
    r.putDesignHeader("standard", "Standard icons");
    return r;
}

struct KeyDefinition
{
    std::int32_t key;
    std::uint8_t modifiers; // bit 0 Ctrl, bit 1 Shift
    const char *label;
};

constexpr std::uint8_t Ctrl = 1;
constexpr std::uint8_t Shift = 2;

// The key function codes 0 to 54; the position is the code.
const KeyDefinition StandardKeys[] = {
    {0, 0, ""},
    {Qt::Key_Tab, 0, "Tab"},
    {Qt::Key_Backtab, Shift, "Shift+Backtab"},
    {Qt::Key_PageDown, Shift, "Shift+PgDown"},
    {Qt::Key_PageUp, Shift, "Shift+PgUp"},
    {Qt::Key_Down, 0, "Down"},
    {Qt::Key_Up, 0, "Up"},
    {Qt::Key_Right, 0, "Right"},
    {Qt::Key_Left, 0, "Left"},
    {Qt::Key_Home, 0, "Home"},
    {Qt::Key_End, 0, "End"},
    {Qt::Key_Home, Ctrl, "Ctrl+Home"},
    {Qt::Key_End, Ctrl, "Ctrl+End"},
    {Qt::Key_Home, Shift, "Shift+Home"},
    {Qt::Key_End, Shift, "Shift+End"},
    {Qt::Key_Right, Shift, "Shift+Right"},
    {Qt::Key_Left, Shift, "Shift+Left"},
    {Qt::Key_Delete, 0, "Del"},
    {Qt::Key_Backspace, 0, "Backspace"},
    {Qt::Key_Delete, Ctrl, "Ctrl+Del"},
    {Qt::Key_Insert, 0, "Ins"},
    {Qt::Key_Space, 0, "Space"},
    {Qt::Key_A, Ctrl, "Ctrl+a"},
    {Qt::Key_C, Ctrl, "Ctrl+c"},
    {Qt::Key_V, Ctrl, "Ctrl+v"},
    {Qt::Key_Z, Ctrl, "Ctrl+z"},
    {Qt::Key_Z, Ctrl | Shift, "Ctrl+Shift+z"},
    {Qt::Key_Space, Ctrl, "Ctrl+Space"},
    {Qt::Key_Tab, 0, "Tab"},
    {Qt::Key_Backtab, Shift, "Shift+Backtab"},
    {0, 0, ""},
    {Qt::Key_I, Ctrl, "Ctrl+i"},
    {Qt::Key_F5, 0, "F5"},
    {Qt::Key_F5, Ctrl, "Ctrl+F5"},
    {Qt::Key_Z, Ctrl, "Ctrl+z"},
    {Qt::Key_Z, Ctrl | Shift, "Ctrl+Shift+z"},
    {Qt::Key_B, Ctrl, "Ctrl+b"},
    {Qt::Key_Escape, 0, "Esc"},
    {Qt::Key_Return, 0, "Return"},
    {Qt::Key_N, Ctrl, "Ctrl+n"},
    {Qt::Key_K, Ctrl, "Ctrl+k"},
    {Qt::Key_D, Ctrl, "Ctrl+d"},
    {Qt::Key_F1, 0, "F1"},
    {Qt::Key_O, Ctrl, "Ctrl+o"},
    {Qt::Key_F, Ctrl, "Ctrl+f"},
    {Qt::Key_F3, 0, "F3"},
    {Qt::Key_F3, Shift, "Shift+F3"},
    {Qt::Key_Escape, Shift, "Shift+Esc"},
    {Qt::Key_S, Ctrl, "Ctrl+s"},
    {Qt::Key_PageUp, 0, "PgUp"},
    {Qt::Key_PageDown, 0, "PgDown"},
    {Qt::Key_S, Ctrl, "Ctrl+s"},
    {Qt::Key_B, Ctrl, "Ctrl+b"},
    {Qt::Key_R, Ctrl, "Ctrl+r"},
    {Qt::Key_F, Ctrl | Shift, "Ctrl+Shift+f"},
};
static_assert(sizeof StandardKeys / sizeof StandardKeys[0] == 55, "codes 0 to 54");

Record keys()
{
    Record r(6512, 's', 12);
    r.putDesignHeader("standard", "Standard keys");
    r.putU8(111, 55); // codes 55 and 56 stay empty
    int code = 0;
    for (const KeyDefinition &definition : StandardKeys) {
        const int offset = 112 + 32 * code++;
        r.putI32(offset, definition.key);
        r.putU8(offset + 4, definition.modifiers);
        r.putText(offset + 5, 27, definition.label);
    }
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::cerr << "usage: krs_krsmodgen <output folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    writeDesignFile(folder, "krsmod_krscon", 2, clientConfiguration());
    writeDesignFile(folder, "krsmod_design", 3, elementDesign());
    writeDesignFile(folder, "krsmod_color", 4, colours());
    writeDesignFile(folder, "krsmod_font", 6, fonts());
    writeDesignFile(folder, "krsmod_button", 7, buttons());
    writeDesignFile(folder, "krsmod_icon", 8, iconSet());
    writeDesignFile(folder, "krsmod_keys", 10, keys());
    return 0;
}
