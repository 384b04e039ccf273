#pragma once

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvale::platform {

// An owned file descriptor, closed at the end of its life.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// "NAME couldn't be WHAT (the system's reason)."
inline std::string couldNotBe(const std::string& name, const char* what, int error) {
    return name + " couldn't be " + what + " (" + std::strerror(error) + ").";
}

// A system's error text as words inside a sentence: its first letter in lower case
// ("too many open files").
inline std::string inSentence(std::string words) {
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

// Throws std::runtime_error with `couldNotBe`.
[[noreturn]] inline void failWith(const std::string& name, const char* what, int error) {
    throw std::runtime_error(couldNotBe(name, what, error));
}

}  // namespace corvale::platform
