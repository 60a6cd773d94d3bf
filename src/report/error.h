#pragma once
// The report library's failures are the table engine's exception (tables::Error), with its
// message shape and its words for system errors; here they are taken and given as QString.
#include "tables/error.h"

#include <QString>

#include <exception>
#include <functional>

namespace report {

using tables::Error;

// Writes `bytes` to `path` whole or not at all, through the table engine's safe replace (a new
// file beside it, renamed over it when written, the old file's permissions kept); an older file
// of that name stays as it was when the write fails. Throws Error: "Файл «PATH»: не удаётся
// записать: REASON".
void replaceFile(const QString &path, const QByteArray &bytes);

// tables::withFullStop and tables::errorText: the error box's text.
QString withFullStop(const QString &message);
QString errorText(std::exception_ptr failure);

// Runs `operation`, the work of an event's handler, which nothing may leave as an exception:
// whatever fails in it, of whatever kind, goes to `show` as the error box's text (errorText).
void guarded(const std::function<void()> &operation, const std::function<void(const QString &text)> &show);

} // namespace report
