#pragma once

#include <stdexcept>

namespace vendrel::store {

// An error of the database engine; what() is the engine's own text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vendrel::store
