#include "error.h"

#include "tables/error.h"
#include "tables/file.h"

#include <QByteArray>

namespace report {

void failFile(const QString &path, const QString &what)
{
    throw Error(QStringLiteral("Файл «%1»: %2").arg(path, what));
}

QString systemErrorText(int error)
{
    return QString::fromStdString(tables::systemErrorText(error));
}

void replaceFile(const QString &path, const QByteArray &bytes)
{
    try {
        tables::replaceFile(path.toStdString(), {std::string_view(bytes.constData(), size_t(bytes.size()))});
    } catch (const tables::Error &e) {
        throw Error(QString::fromUtf8(e.what()));
    }
}

QString withFullStop(const QString &message)
{
    if (message.isEmpty() || message.endsWith(u'.'))
        return message;
    return message + u'.';
}

QString errorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        return withFullStop(e.message());
    } catch (const std::exception &e) {
        return withFullStop(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("Непредвиденная ошибка.");
    }
}

} // namespace report
