#pragma once

#include <QtGlobal>

// Field offsets of the records of a file shown in a file viewer that the viewer and its
// manager share: the file record f/16, its function record f/17, the file request c/5 and its
// answer s/10.

namespace ShowRecord {
constexpr int ServerPath = 24;
constexpr int PathWidth = 256;
constexpr int Function = 541;
constexpr int HeaderPart = 1216;
} // namespace ShowRecord

namespace ShowFunctionRecord {
constexpr int Function = 12;
constexpr quint8 KeepFunction = 18;
} // namespace ShowFunctionRecord

namespace FileRequestRecord {
constexpr int Size = 584;
constexpr int Window = 12;
constexpr int ServerPath = 48;
constexpr int LocalPath = 328;
constexpr int PathWidth = 256;
} // namespace FileRequestRecord

namespace FileReplyRecord {
constexpr int Code = 8;
// The request's bytes from 8 on, echoed.
constexpr int Echo = 16;
constexpr int ServerPath = 56;
constexpr int Message = 592;
constexpr quint32 Refused = 1;
} // namespace FileReplyRecord
