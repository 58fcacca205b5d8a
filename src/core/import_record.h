// The import's record in the register: the companion's sections of the bank lines that were
// pointed or added ("lignes") and of the statements done ("releves"), as the register keeps
// them. Their records are made by talvor-import (the register's review gets them with its
// answer); the register only adds those of a review it applied, written by the next save
// after the account, and never reads or changes the others.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::string_view importedLinesSection = "lignes";
inline constexpr std::string_view statementsDoneSection = "releves";

// Room for the records added since the last save: a review's lines and its statement.
inline constexpr std::size_t maxPendingLineRecords = 192u << 10;
inline constexpr std::size_t maxPendingStatementRecords = 16u << 10;

// Adds records (whole lines, each ended by a line end) to a section, to be written by the next
// save; false (nothing added) when they do not fit: the register must be saved first.
bool addPendingRecords(std::string_view section, std::string_view records);
// Whether records of that size would fit now.
bool pendingRecordsFit(std::string_view section, std::size_t size);
// The records added and not written yet, as they will be written.
std::string_view pendingRecords(std::string_view section);
