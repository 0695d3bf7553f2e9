// How the embedded host ends a plug-in call: mexErrMsgTxt, and the array
// library when a plug-in asks for an impossible array, throw this; the
// loader catches it and reports the message as the call's outcome.
#ifndef LABELMEX_HOST_CALL_ABORTED_H
#define LABELMEX_HOST_CALL_ABORTED_H

#include <exception>
#include <string>

namespace embedded_host {

class call_aborted : public std::exception {
public:
    explicit call_aborted(std::string message);
    ~call_aborted() override;
    const char* what() const noexcept override;
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

}  // namespace embedded_host

#endif
