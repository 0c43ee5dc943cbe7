#pragma once

// Field offsets of the layout record g/9 (288 bytes, header included, little-endian).
namespace LayoutRecord {

enum Offset : int {
    Fkt = 8,
    Typ = 9,
    Elart = 10,
    Art = 11,
    Grox = 12,
    Groy = 13,
    Zeilen = 14,
    Flag1 = 16,
    Klapp = 17,
    Option1 = 18,
    Option2 = 19,
    Option3 = 20,
    Option4 = 21,
    Kopf = 22,
    Hgfarbe = 24,
    Muster = 25,
    Rahmen = 26,
    Eigen = 27,
    Feldopt = 28,
    Spalten = 30,
    Layevnr = 32,
    Maus = 36,
    Scroll = 37,
    Gpos = 40,
    Abst = 96,
    Rand = 128,
    Titel = 160,
};

constexpr int Size = 288;

// art bits.
constexpr unsigned char ArtPattern = 0x01;
constexpr unsigned char ArtFrame = 0x02;
constexpr unsigned char ArtHeader = 0x04;
constexpr unsigned char ArtScrollBoth = 0x10;
constexpr unsigned char ArtOwnFlag1 = 0x20;
constexpr unsigned char ArtProgramDesign = 0x40;

// flag1 bits.
constexpr unsigned char Flag1TitleRight = 0x01;
constexpr unsigned char Flag1CaptionColumn = 0x02;
constexpr unsigned char Flag1CaptionOffset = 0x20;

// maus bits.
constexpr unsigned char MouseDrag = 0x02;
constexpr unsigned char MousePress = 0x04;
constexpr unsigned char MouseRelease = 0x20;

// scroll bits.
constexpr unsigned char ScrollHorizontal = 0x01;
constexpr unsigned char ScrollVertical = 0x02;
constexpr unsigned char CoupledWidth = 0x04;
constexpr unsigned char CoupledHeight = 0x08;

// rahmen bits read by the linear layout.
constexpr unsigned char RahmenLastRight = 0x04;
constexpr unsigned char RahmenLastBottom = 0x08;

// Record types of a layout element and of a field element.
constexpr unsigned char LayoutElementType = 9;
constexpr unsigned char FieldElementType = 11;

} // namespace LayoutRecord
