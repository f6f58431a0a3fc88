#pragma once

#include <string>
#include <string_view>

namespace vendrel::store {

// Why writing into the home failed (the data file, the run log, a page capture), told so that
// the owner knows what to do: "磁盘已满……" or "……是只读的……" with the next step, the technical
// text after it in brackets. technical is the system's or the database engine's own text
// ("No space left on device", "attempt to write a readonly database"). A text that names no such
// problem comes back as it is: it is no write failure, or one this cannot tell.
std::string explainWriteFailure(std::string_view technical);

} // namespace vendrel::store
