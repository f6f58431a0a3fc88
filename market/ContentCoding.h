#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vendrel::market {

// Undoes the Content-Encoding of an answer body. coding is the header's value (several headers
// joined by ","): a list of codings in the order the server applied them, so they are undone from
// the last. gzip (and its old name x-gzip) and deflate are decoded, deflate with or without its
// zlib wrapper since servers send both; identity and empty entries change nothing. An empty body
// stays empty.
//
// Throws HttpError naming `where` ("host:port") for an unknown coding, for data that is corrupt or
// cut short, and for a body that would grow past `limit` bytes once decoded: the output grows in
// small steps and is never allowed past the limit, so a small answer that inflates to gigabytes
// costs no more than the limit.
std::string decodeContent(std::string_view coding, std::string body, std::size_t limit,
                          const std::string& where);

} // namespace vendrel::market
