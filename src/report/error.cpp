#include "error.h"

#include <cerrno>

namespace report {

void failFile(const QString &path, const QString &what)
{
    throw Error(QStringLiteral("Файл «%1»: %2").arg(path, what));
}

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("файл не найден");
    case EACCES: case EPERM: return QStringLiteral("нет доступа");
    case ENOSPC: return QStringLiteral("нет места на диске");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case EISDIR: return QStringLiteral("это папка, а не файл");
    case EROFS: return QStringLiteral("файловая система только для чтения");
    case ENOTDIR: return QStringLiteral("часть пути — не папка");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EBUSY: case ETXTBSY: return QStringLiteral("файл занят");
    case EMFILE: case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case EEXIST: return QStringLiteral("файл уже существует");
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("превышена квота диска");
#endif
    default: return QStringLiteral("системная ошибка %1").arg(error);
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
