#pragma once
// The complete structure of the tables of one build, written out for people (HTML, Markdown)
// and for programs (JSON, CSV). Plain C++: the writers know the table descriptions only.
// The text is made by Text (text.h), one writer per format (writer.h) over one list of columns
// (columns.h), or on a thread of its own by BackgroundText (backgroundtext.h).
#include "export/backgroundtext.h"
#include "export/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace exporter {

// Writes `bytes` (or `pieces`, one after another) to `path` whole or not at all: into a new file
// beside it, then renamed over it, so a failed write leaves an older file of that name as it
// was. Throws tables::Error.
void writeWhole(const std::string &path, const std::string &bytes);
void writeWhole(const std::string &path, const std::vector<std::string_view> &pieces);

// A table read without error and without findings.
bool clean(const tables::TableInfo &table);

// Exit statuses of an export.
enum Status { AllClean = 0, SomeProblems = 1, NotWritten = 2 };

} // namespace exporter
