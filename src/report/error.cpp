#include "error.h"

#include "tables/file.h"

namespace report {

void failFile(const QString &path, const QString &what)
{
    tables::failFile(path.toStdString(), what.toStdString());
}

QString systemErrorText(int error)
{
    return QString::fromStdString(tables::systemErrorText(error));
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
