// The toolkit's one exception. Every failure of the PDF toolkit (a damaged or
// foreign file, a missing page, exhausted memory, a wrong argument) reaches
// the engine as a ToolkitError, whose kind is the facade's own: the engine
// never sees the toolkit library's error numbers.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::toolkit {

enum class ErrorKind {
    Generic,  // any failure without a kind of its own (wrong argument, missing object, I/O)
    Memory,   // memory exhausted
    Syntax,   // the file or an object in it is malformed
    TryLater, // data not yet available (progressive loading)
    Aborted,  // the operation was cancelled
};

class ToolkitError : public std::runtime_error {
public:
    ToolkitError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

} // namespace qv::toolkit
