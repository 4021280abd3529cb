#pragma once
// The failure kind of the net module for misuse and bad input that is caught before anything is
// sent: an invalid header name or value, an unknown method, a request sent twice, a bad form
// boundary. Transfer failures are not errors of this kind: they are the outcome of the request
// (WebRequest::Result()).

#include <stdexcept>

namespace engine {

class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace engine
