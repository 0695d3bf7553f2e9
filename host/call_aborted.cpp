#include "call_aborted.h"

#include <utility>

namespace embedded_host {

// Defined out of line, in the array library that every other host library
// links, so that the exception has one type wherever it is thrown or caught.
call_aborted::call_aborted(std::string message) : message_(std::move(message)) {}
call_aborted::~call_aborted() = default;
const char* call_aborted::what() const noexcept { return message_.c_str(); }

}  // namespace embedded_host
