#pragma once

#include <QtGlobal>

// Field offsets of the list records: the list definition f/8, the list function f/9, the bulk
// rows of s/8, the marked rows e/6 and the column widths e/7.
namespace ListFields {

constexpr int MaxColumns = 48;
constexpr int MaxIcons = 48;

// f/8
constexpr int DisplayMode = 8;
constexpr int FlagsA = 10;
constexpr int FlagsB = 11;
constexpr int ClickColumn = 12;
constexpr int ColumnCount = 13;
constexpr int IconCount = 14;
constexpr int SortColumn = 15;
constexpr int SortOrder = 16;
constexpr int SearchFlags = 18;
constexpr int SearchColumn = 19;
constexpr int RowCount = 24;
constexpr int MarkedInd = 28;
constexpr int IconMargin = 32;
constexpr int IconSize = 40;
constexpr int IconNames = 48;
constexpr int IconNameWidth = 32;
constexpr int SearchText = 1584;
constexpr int SearchTextWidth = 40;
constexpr int ColumnWidthsMm = 1808;
constexpr int FieldWidths = 2192;
constexpr int KindLetters = 2288;
constexpr int Alignments = 2384;
constexpr int ColumnFlags = 2432;
constexpr int WindowBlock = 10160;
constexpr int WindowBlockSize = 3080;
constexpr int WindowFunction = WindowBlock + 5;
constexpr int WindowDialogFlags = WindowBlock + 8;
// Display mode 1 and this bit of the window part make the list a dialog's content.
constexpr quint8 DialogDisplay = 1;
constexpr quint8 DialogWindow = 0x20;
// Text fields of the decoded list record.
constexpr int IconNameTexts = 0;
constexpr int SearchTextField = 1;
constexpr int TitleTexts = 3;
constexpr int TooltipTexts = 4;
constexpr int WindowTitleText = 5;

// Layout flags A
constexpr quint8 IconsApply = 0x01;
constexpr quint8 FirstColumnIcons = 0x04;
constexpr quint8 IconInset = 0x08;
constexpr quint8 NoHeader = 0x10;
constexpr quint8 IconFrame = 0x20;
constexpr quint8 NoCellFrame = 0x40;
// Layout flags B
constexpr quint8 ClickKeepsMarks = 0x01;
constexpr quint8 HalfSpaceIndent = 0x02;
constexpr quint8 FoldOut = 0x04;
constexpr quint8 OverlayFirstIcon = 0x10;
constexpr quint8 MultiMark = 0x20;
constexpr quint8 SearchDisabled = 0x40;
// Column flags
constexpr quint8 HighlightedTitle = 0x01;
constexpr quint8 IconByText = 0x02;
constexpr quint8 IconByIndex = 0x04;
// Search flags
constexpr quint8 SearchFilters = 0x01;
constexpr quint8 SearchCaseSensitive = 0x02;
constexpr quint8 SearchActive = 0x04;

// f/9
constexpr int RowWindow = 8;
constexpr int RowWindowFunction = 12;
constexpr int RowFunction = 13;
constexpr int RowInd = 16;
constexpr int RowBackground = 20;
constexpr int RowTextColour = 21;
constexpr int RowMarked = 22;
constexpr int RowLevel = 23;
constexpr int RowOption = 24;
constexpr int RowIcon = 25;
constexpr int RowPattern = 26;
constexpr int RowData = 28;
constexpr int RowDataSize = 2048;
constexpr int RowRecordSize = 2076;

// s/8
constexpr int BulkWindow = 8;
constexpr int BulkCount = 16;
constexpr int BulkKind = 18;
constexpr int BulkFunction = 19;
constexpr int BulkPayload = 20;
constexpr quint8 BulkRows = 2;

// e/6
constexpr int MarkSize = 16020;
constexpr int MarkWindow = 8;
constexpr int MarkFirst = 12;
constexpr int MarkCount = 16;
constexpr int MarkInds = 20;
constexpr int MarkChunk = 4000;

// e/7
constexpr int WidthsSize = 272;
constexpr int WidthsWindow = 8;
constexpr int WidthsCount = 12;
constexpr int Widths = 16;
constexpr int WidthsMax = 32;

} // namespace ListFields

// Item data roles of list rows, shared by the models, the sort model and the delegates.
namespace ListRole {
enum : int {
    Ind = 257,
    PatternKind = 258,
    Background = 259,
    TextColour = 260,
    Level = 261,
    RowOption = 262,
    Marked = 263,
    SearchMatch = 264,
    CurrentMatch = 265,
    RawData = 266,
    Cell = 267,
    ShowsIcon = 268,
    IconSize = 269,
    LastColumn = 270,
};
} // namespace ListRole
