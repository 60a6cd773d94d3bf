/*
 * Converts between Qt strings or bytes and the table engine's std::string calls, and runs an
 * operation so that any exception it throws becomes error text.
 */
#include "error.h"

#include "tables/file.h"

#include <QByteArray>

namespace report {

void replaceFile(const QString &path, const QByteArray &bytes)
{
    tables::replaceFile(path.toStdString(), {std::string_view(bytes.constData(), size_t(bytes.size()))});
}

QString withFullStop(const QString &message)
{
    return QString::fromStdString(tables::withFullStop(message.toStdString()));
}

QString errorText(std::exception_ptr failure)
{
    return QString::fromStdString(tables::errorText(failure));
}

void guarded(const std::function<void()> &operation, const std::function<void(const QString &text)> &show)
{
    try {
        operation();
    } catch (...) {
        show(errorText(std::current_exception()));
    }
}

} // namespace report
