/*
 * Builds user-facing error text: throws a file error, adds a missing full stop, and turns any
 * caught failure into the text the error box shows.
 */
#include "error.h"

namespace tables {

void failFile(const std::string &path, const std::string &what)
{
    throw Error(path, what);
}

std::string withFullStop(const std::string &message)
{
    if (message.empty() || message.back() == '.')
        return message;
    return message + '.';
}

std::string errorText(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the stored exception is examined; anything not derived from
        // std::exception gets the fixed fallback text.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return withFullStop(e.what());
    } catch (...) {
        return "Непредвиденная ошибка.";
    }
}

} // namespace tables
