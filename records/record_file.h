#pragma once
// The record files of the lists: GBK text without a byte-order mark or header, one
// line per row in list order, the data columns joined by "----", every line (the last one
// too) ended by CR LF, an empty list as an empty file. Column 0, the row number, is not
// stored: a load numbers the rows by their positions.

#include <string_view>

#include "records/record_columns.h"
#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

// The file names (GBK) in the data folder.
const Text& MonitorRecordFileName();   // "发送记录.txt"
const Text& ProductRecordFileName();   // "商品列表.txt"
const Text& SoldRecordFileName();      // "已出售商品.txt"
const Text& UnservedRecordFileName();  // "待处理.txt"

// The data folder followed by "/" and the file name.
Text RecordFilePath(std::string_view dataFolder, std::string_view fileName);

// The column that takes the surplus fields of a line with more fields than the list has
// columns: the card key of the product and sold lists, the memo of the monitor list and of the
// unserved list. A card key in the common form 账号----密码 saved as it is comes back whole that
// way.
int FreeTextColumn(int dataColumns);

// What keeps a cell entered into a list from coming back from its file as it was:
//  - ZeroByte: a file holding a zero byte is no record file (LoadRecordFile refuses it);
//  - LineBreak: a CR or an LF, where the seller enters a single line (a CR LF ends the row);
//  - Separator: "----" in a column other than FreeTextColumn, or a dash where such a cell
//    meets the separator beside it (the end of a cell before the free-text column, the start
//    of one after it): the line would be cut elsewhere ("ID-" and "----" read as "ID" and
//    "-...").
enum class CellFault { None, ZeroByte, LineBreak, Separator };
CellFault FaultOfCell(std::string_view cell, int column, int dataColumns);

// Appends the rows of the file (a missing file gives none) and writes each new row's position
// into column 0. In a line with all its separators the columns before FreeTextColumn are taken
// from the left, those after it from the right, and FreeTextColumn gets the rest, "----" and
// dashes at its ends included; an empty line gives no row. False, and no row, when the file
// exists but could not be read whole: it could not be read to its end, it holds a zero byte
// (no save writes one: the file is damaged or no list's), or it is too large for the memory
// there is. The list then does not show what the file holds, and the file is not saved over.
bool LoadRecordFile(RecordList& list, std::string_view path);
// The same for a file's content already in memory: the rows before a first zero byte.
void AppendRecordText(RecordList& list, std::string_view content);
// The format above, without the row numbers; a line feed inside a cell is written without
// the CRs before it, so that a cell never ends its line. The file is its owner's alone (0600).
// Creates the file's folder (the owner's alone) when it is missing.
// False when the file could not be written; the old file then stays as it was.
bool SaveRecordFile(const RecordList& list, std::string_view path);

// The file's content for the list, as SaveRecordFile writes it.
Text FormatRecordFile(const RecordList& list);

}  // namespace qelt
