#pragma once

#include "logtable.h"

#include <QByteArray>
#include <vector>

class QItemSelection;

// The rows at the given positions, as lines of their eleven cells separated
// by tabs, in UTF-8, escaped as the tsv export does (\\, \t, \n, \r).
QByteArray RowsAsTsv(const LogTable &table, const std::vector<qsizetype> &positions);

// The rows that a selection covers, top to bottom, each once.
std::vector<qsizetype> SelectedPositions(const QItemSelection &selection);

// Puts UTF-8 text on the clipboard as it is, without a UTF-16 copy.
void PutTextOnClipboard(const QByteArray &utf8);
