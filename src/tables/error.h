#pragma once
// The one exception type of the program: the table engine's, which every library throws. Its
// message is meant for the user: it names the file and says what is wrong (UTF-8, Russian).
#include <exception>
#include <stdexcept>
#include <string>

namespace tables {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string &message) : std::runtime_error(message), detail_(message) {}
    // "Файл «PATH»: WHAT", with WHAT kept apart.
    Error(const std::string &path, const std::string &what)
        : std::runtime_error("Файл «" + path + "»: " + what), detail_(what) {}

    // What is wrong, without the file's name (the whole message when it names no file).
    const std::string &detail() const { return detail_; }

private:
    std::string detail_;
};

// "Файл «NAME»: WHAT" -- the common shape of a message about a file.
[[noreturn]] void failFile(const std::string &path, const std::string &what);

// A message as the error boxes show it: with a full stop appended when it does not already end
// in one (an empty message stays empty).
std::string withFullStop(const std::string &message);
// The text the error box shows for a failure: the exception's message with its full stop, or
// "Непредвиденная ошибка." for what is not a standard exception.
std::string errorText(std::exception_ptr failure);

} // namespace tables
